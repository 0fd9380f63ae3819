// Writes a decode window by window, in any of decode's formats: each
// window's output is made on the thread that decoded it, through the
// display functions of its own decoder instance, and put out in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "analysis/bus_analysis.h"
#include "cli/bus_merge.h"
#include "cli/id_census.h"
#include "cli/record_filter.h"
#include "cli/record_output.h"
#include "cli/stats_output.h"
#include "session/analysis_window.h"
#include "session/window_engine.h"

namespace lindec::cli {

// What to write: the record stream (text or JSON Lines) or one of the
// formats other tools read.
enum class OutputFormat { Text, Jsonl, Pcapng, SignalsCsv, SignalsJsonl };

// A window's own transitions and records as the bus analysis takes them.
using session::analysisWindowOf;

struct WindowWriterChoice {
  OutputFormat format = OutputFormat::Text;
  bool recordsView = false;   // text: every record, not one line per frame (always without an LDF)
  std::set<uint32_t> layers;  // the layers --view records and JSON Lines print; empty: all
  FrameFilter filter;         // text: the frames to print
  bool colour = false;
  std::string channel;                // pcapng: the interface's name
  std::vector<OptionReport> options;  // JSON Lines: the option values, first
  // Called with the first window's log before anything is written (the
  // LDF's messages on stderr, for the formats that do not carry them).
  std::function<void(const std::vector<std::string>& log)> showLog;
  // Output is held back from a window whose pass this says was stopped.
  std::function<bool()> interrupted;
  // lindec stats: every window goes to the analysis, which is written at
  // the end in place of records.
  StatsSession* stats = nullptr;
  // The frame view's hint: every window's fields go to the line-quality
  // meter, in order.
  analysis::LineQualityMeter* lineQuality = nullptr;
  // decode --timing: the LDF facts each frame's timing is measured with.
  const analysis::LdfView* timingLdf = nullptr;
  bool timing = false;
  // One bus of several: its output goes to the merger, which puts every
  // bus's out in time order, each line marked with the bus (a column after
  // the time in the text and CSV, "bus" in JSON), each packet on the bus's
  // pcapng interface. The pcapng header and the signal table's header row
  // are the command's to write then.
  BusMerger* merger = nullptr;
  size_t busIndex = 0;
  std::string busName;
  size_t busWidth = 0;         // the longest bus name, for the text's column
  bool hidden = false;         // a bus --only-bus leaves out: nothing written
  IdCensus* census = nullptr;  // when given, counts every window's headers
  bool flushEach = false;      // each window's output is flushed as it is written
};

class WindowWriter final : public session::WindowConsumer {
 public:
  WindowWriter(std::FILE* out, WindowWriterChoice choice);

  void format(const session::DecodedWindow& window, std::string* out) override;
  bool take(const session::DecodedWindow& window, std::string& out) override;
  // Writes what comes before the first window's output and does not depend
  // on it (the pcapng header), at once: a live reader sees it before the
  // first frame.
  void start();
  // After the last window: JSON Lines' result lines. False when writing failed.
  bool finish(const session::EngineResult& result);
  // Whether any window's layer 1 found a sync field.
  bool sawSyncField() const { return sawSync_; }

 private:
  std::FILE* out_;
  WindowWriterChoice choice_;
  bool started_ = false;
  bool headerWritten_ = false;
  bool ok_ = true;
  // The window's pieces, marked with the bus, for the merger.
  OutputPieces markedPieces(std::string out) const;

  std::atomic<bool> sawSync_ = false;
  // The latest window's host, kept while the analysis reads its database.
  std::unique_ptr<host::Host> statsHost_;
};

}  // namespace lindec::cli
