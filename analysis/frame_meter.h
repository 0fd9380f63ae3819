// Frame timing measured window by window: the frames' fields are copied
// out of the window's records, so that a frame whose sync field's edges
// run past the window's transitions waits, whole, for the next window's.
#pragma once

#include <deque>
#include <vector>

#include "analysis/bus_analysis.h"
#include "lin/sync_field.h"

namespace lindec::analysis {

// A frame as measured, with the layer-2 facts the statistics read beside it.
struct MeasuredFrame {
  FrameTiming timing;
  uint32_t generation = 0;         // the record's configuration generation
  bool recordWithoutData = false;  // a layer-2 record that carries no data
};

// One header and the bytes that answered it, as layer 1 saw them.
struct FrameFields {
  int64_t index = -1;
  uint8_t id = 0;
  uint8_t flags = 0;
  faults::FaultSet faults = 0;
  uint32_t generation = 0;
  int64_t breakStart = 0, breakEnd = 0;
  int64_t syncStart = 0;
  int64_t pidStart = 0, pidEnd = 0;
  uint8_t pidValue = 0;
  uint32_t pidFlags = 0;
  uint32_t bytesFlags = 0;          // the data bytes' layer-1 flags together
  std::vector<int64_t> byteStarts;  // after the identifier
  std::vector<uint8_t> byteValues;
  bool hasRecord = false;
  std::vector<uint8_t> recordData;  // the layer-2 record's data bytes
};

class FrameMeter {
 public:
  FrameMeter(const LdfView* ldf, bool layer2) : ldf_(ldf), layer2_(layer2) {}

  // Appends the frames measured so far, in order.
  void add(const AnalysisWindow& window, std::vector<MeasuredFrame>* out);
  // The frames still waiting, measured on the edges found.
  void finish(std::vector<MeasuredFrame>* out);
  bool waiting() const { return !waiting_.empty(); }

 private:
  struct Waiting {
    FrameFields fields;
    lin::SyncEdges edges;
  };
  void emitComplete(std::vector<MeasuredFrame>* out);

  const LdfView* ldf_;
  bool layer2_;
  std::deque<Waiting> waiting_;
};

}  // namespace lindec::analysis
