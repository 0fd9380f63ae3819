// `lindec stats` and `decode --timing`: the bus analysis over a finished
// decode pass.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/bus_analysis.h"
#include "decoder_access/instance_view.h"
#include "host/decode_pass.h"
#include "host/host.h"
#include "host/transition.h"

namespace lindec::cli {

struct StatsSource {
  const host::Host* host = nullptr;
  const std::vector<host::LayerResult>* results = nullptr;
  std::span<const host::Transition> transitions;
  int64_t samplePeriodNs = 0;
  std::string ldfPath;          // empty: no LDF
  std::string compositeConfig;  // as given to the decode
  // The layer-2 instance when the plug-in is the one built with this
  // command: its database is read. Empty otherwise: the LDF is loaded anew.
  access::InstanceView instance;
  // The raw line's short pulses (line_noise.h); null: no line quality.
  noise::PulseQueue* pulses = nullptr;
};

// What a stats session reads besides the windows.
struct StatsSetup {
  int64_t samplePeriodNs = 0;
  std::string ldfPath;            // empty: no LDF
  std::string compositeConfig;    // as given to the decode
  access::InstanceView instance;  // as in StatsSource
  bool layer2 = false;            // whether layer 2 ran: the windows carry its records
  bool json = false;              // what write() writes
  bool keepFrames = false;        // finish() gives every frame's timing (the HTML report)
  // stats --follow: a JSON line of the running figures to `intervalOut`
  // (flushed) for every `intervalNs` of stream time.
  int64_t intervalNs = 0;
  std::FILE* intervalOut = nullptr;
  noise::PulseQueue* pulses = nullptr;  // as in StatsSource
};

// The analysis of a decode handed on window by window (records in time
// order, freed after add): the LDF's facts and schedule tables read once,
// running figures kept, and JSON frames spooled to a temporary file, so
// that memory does not grow with the capture.
class StatsSession {
 public:
  explicit StatsSession(const StatsSetup& setup);
  ~StatsSession();
  StatsSession(const StatsSession&) = delete;
  StatsSession& operator=(const StatsSession&) = delete;

  // The facts decode --timing measures a window's frames with.
  const analysis::LdfView* ldf() const;
  // `reached`: the stream time the window's input reaches (the next
  // window's start), which closes the intervals before it.
  void add(const analysis::AnalysisWindow& window, std::optional<int64_t> reached = {});
  // Reads the LDF facts from this decoder instance from now on: a stream's
  // latest window's, whose database holds every node-configuration change
  // so far (its assignments answer for every earlier generation too). The
  // instance must outlive its use, until the next call or the end. An
  // empty view changes nothing.
  void useInstance(const access::InstanceView& instance);
  // Once: what analyseDecode gives, the LDF's warnings first.
  analysis::BusAnalysis finish();
  // Once, instead of finish(): the analysis as one JSON object or as tables.
  void write(std::FILE* out);
  // After finish() or write(): the line quality, for the hint on stderr.
  const std::optional<analysis::LineQuality>& line() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A pass over the whole capture as the analysis takes a window.
analysis::AnalysisWindow wholeWindow(std::span<const host::Transition> transitions,
                                     const std::vector<host::LayerResult>& results);

// The bus analysis of the decode `source` describes, with the LDF's
// schedule tables and any warnings about them: what `lindec stats` prints
// and what other commands (the HTML report) show.
analysis::BusAnalysis analyseDecode(const StatsSource& source);

// The analysis as one JSON object or as tables, written to `out`; its line
// quality, when the source had pulses.
std::optional<analysis::LineQuality> writeStats(std::FILE* out, const StatsSource& source,
                                                bool json);

// Each layer-2 record's "timing" object as JSON text, by record index; ""
// for records without a header.
std::vector<std::string> timingByRecord(const StatsSource& source);

// The same for one window's layer-2 records, by index in the window;
// `following` as for analysis::measureWindowFrames.
std::vector<std::string> timingByRecord(const analysis::AnalysisWindow& window,
                                        const analysis::LdfView* ldf,
                                        std::span<const host::Transition> following = {});

}  // namespace lindec::cli
