// What a report is written from: a finished decode and the LDF it used.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/bus_analysis.h"
#include "decoder_access/signal_values.h"
#include "host/transition.h"
#include "lindec/records.h"

namespace lindec::report {

template <typename Record>
struct RecordSpan {
  const Record* records = nullptr;
  size_t count = 0;
  const Record& operator[](size_t i) const { return records[i]; }
};

// Every text is UTF-8: the command turns other bytes into characters as
// its JSON outputs do.
struct ReportInput {
  std::string title;        // given by the user, or the capture's file name
  std::string captureName;  // file names as given on the command line
  std::string ldfName;      // "" without an LDF
  std::string busName;      // the bus's channel on a page of several buses
  int64_t samplePeriodNs = 0;
  const std::vector<host::Transition>* transitions = nullptr;
  RecordSpan<Layer1Record> layer1;
  RecordSpan<Layer2Record> layer2;
  // The layer-2 records are the frames the analysis grouped from layer 1
  // (there was no LDF), not the decoder's.
  bool framesFromLayer1 = false;
  RecordSpan<Layer3Record> layer3;
  // The text a layer-2 record's text id names (none for id 0 or a plug-in
  // of unknown layout), and the label of a layer-3 record.
  std::function<std::optional<std::string>(uint32_t textId)> layer2Text;
  std::function<std::string(const Layer3Record&)> layer3Label;
  // A layer-3 item's signal values as the signal tables give them; false
  // for an item without signals. None without an LDF.
  std::function<bool(const Layer3Record&, access::ItemSignals*)> layer3Signals;
  // The database as `lindec ldf --format json` gives it; null without an LDF.
  nlohmann::json ldf;
  // The bus analysis of the decode (`lindec stats`); not owned.
  const analysis::BusAnalysis* analysis = nullptr;
  // Progress while writing: a step's name, work done and the total.
  std::function<void(const char* step, uint64_t done, uint64_t total)> progress;

  // The layer-2 index of a layer-3 item's first record, or -1.
  int64_t firstRecordIndex(const Layer3Record& item) const {
    if (item.records == nullptr || layer2.records == nullptr) return -1;
    return item.records - layer2.records;
  }
};

// Calls `progress` every so often over a long loop.
class Ticker {
 public:
  Ticker(const ReportInput& input, const char* step, uint64_t total)
      : input_(input), step_(step), total_(total) {}
  void tick(uint64_t done) {
    if (input_.progress && (done & 0xFFFF) == 0) input_.progress(step_, done, total_);
  }

 private:
  const ReportInput& input_;
  const char* step_;
  uint64_t total_;
};

}  // namespace lindec::report
