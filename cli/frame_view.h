// The frame view: one line per layer-2 record, with what its layer-3 item
// says of it, for people reading a decode.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/record_filter.h"
#include "decoder_access/instance_view.h"
#include "host/decode_pass.h"
#include "host/host.h"
#include "lindec/records.h"

namespace lindec::cli {

struct LdfFrameNames {
  std::string name;
  std::vector<std::string> signals;  // in the frame's layout order
  uint32_t length = 0;               // data bytes of its response
};

struct ClusterNames {
  std::vector<LdfFrameNames> frames;      // by database frame index
  std::map<uint8_t, uint32_t> frameById;  // frame index, before any node configuration
};

// The names the instance's database gives; empty for an empty view.
ClusterNames clusterNamesOf(const access::InstanceView& instance);

struct FrameViewChoice {
  const KeptRecords* kept = nullptr;  // null: every frame
  ClusterNames names;                 // the LDF's frame and signal names; may be empty
  // The decoder instance whose database gives the signals' values; empty
  // for a plug-in of unknown layout, whose own texts are shown.
  access::InstanceView instance;
  bool colour = false;
  std::string* sink = nullptr;  // when set, the lines go here and not to `out`
};

// What the frame view says of one layer-2 record.
struct FrameViewLine {
  const Layer2Record* record = nullptr;
  int32_t index = 0;                   // the record's index in its layer's results
  const Layer3Record* item = nullptr;  // the item that starts at it, if any
  uint32_t frame = kNoFrame;           // its LDF frame
  std::string name;                    // the LDF's name, "(no header)" or "-"
  bool hasChecksum = false;            // false: "cs --"
  std::string remarks;                 // "error: WORDS" for each fault, joined with "; "
  std::string said;                    // its item's text, signals separated by " | "
};

// The frame view's facts of every kept layer-2 record, in order.
std::vector<FrameViewLine> frameViewLines(host::Host& host,
                                          const std::vector<host::LayerResult>& results,
                                          const FrameViewChoice& choice);

// The name frameViewLines gives a frame the LDF does not name.
inline constexpr const char* kNoFrameName = "-";
// ... and header-less bytes.
inline constexpr const char* kNoHeaderName = "(no header)";

// Each line: time, identifier, the LDF's name of the frame, its data
// bytes, its checksum, a remark "error: WORDS" for each of its faults, and
// its layer-3 item's text with the signals separated by " | ": a signal
// without an encoding as its raw value, a physical value as the signal
// tables write it.
void writeFrameView(std::FILE* out, host::Host& host, const std::vector<host::LayerResult>& results,
                    const FrameViewChoice& choice);

// The signal text of an item (everything after the frame's name) split at
// each of `signals` in order, trimmed and joined with " | ". Text before
// the first signal found is kept as its own part.
std::string separateSignals(std::string_view text, const std::vector<std::string>& signals);

// The frame view's remarks for a record whose LDF frame has `length` data
// bytes (0 when it is not known): "error: WORDS" for each fault, joined
// with "; ".
std::string faultRemarks(const Layer2Record& record, uint32_t length);

}  // namespace lindec::cli
