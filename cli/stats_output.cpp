/*
 * Runs the bus analysis over decode results, in one go or window by window, and gives it as text,
 * JSON or a result object. StatsSession sets up an accumulator, feeds it through add and closes it
 * in finish; write calls finish itself, so a caller uses one of the two. With JSON or intervals
 * on, a callback takes each measured frame to the spool, the interval tally or both. analyseDecode
 * and writeStats are sessions of a single window, while timingByRecord measures frames without a
 * session.
 */
#include "cli/stats_output.h"

#include "analysis/analysis_json.h"
#include "analysis/analysis_text.h"
#include "analysis/bus_accumulator.h"
#include "analysis/bus_analysis.h"
#include "analysis/ldf_view.h"
#include "analysis/schedule_tables.h"

namespace lindec::cli {

namespace {

// A view of the result's records, not a copy, so the results must outlive the window built from
// it. The cast is unchecked: the caller has to pick the Record type that fits the layer.
template <typename Record>
std::span<const Record> recordsOf(const host::LayerResult& result) {
  if (result.count() == 0) return {};
  return {static_cast<const Record*>(result.record(0)), static_cast<size_t>(result.count())};
}

analysis::AnalysisWindow wholeDecode(const StatsSource& source) {
  return wholeWindow(source.transitions, *source.results);
}

// The LDF's facts and, when asked, its schedule tables; warnings for what
// could not be read.
void readLdf(const StatsSetup& setup, bool withTables, analysis::LdfView* ldf,
             std::vector<analysis::ScheduleTable>* tables, std::vector<std::string>* warnings) {
  std::string error;
  if (setup.instance) {
    *ldf = analysis::LdfView::ofInstance(setup.instance);
  } else if (auto loaded = analysis::LdfView::load(setup.ldfPath, setup.compositeConfig, &error)) {
    *ldf = std::move(*loaded);
  } else {
    warnings->push_back(error);
  }
  // `tables` is touched only past this point, which is why timingByRecord may pass null for it.
  if (!withTables) return;
  // The schedule tables come from the LDF file itself, even when the facts above came from an
  // instance.
  std::vector<analysis::LdfWord> words;
  if (analysis::readLdfWords(setup.ldfPath, &words, &error)) {
    *tables = analysis::readScheduleTables(words, *ldf, warnings);
  } else {
    warnings->push_back(error + "; no schedule tables");
  }
}

// Layer 2 counts as run when a result for it exists, even one without records.
StatsSetup setupOf(const StatsSource& source) {
  StatsSetup setup{source.samplePeriodNs, source.ldfPath, source.compositeConfig, source.instance};
  setup.pulses = source.pulses;
  for (const host::LayerResult& result : *source.results)
    setup.layer2 = setup.layer2 || result.layer == 2;
  return setup;
}

// Frames' JSON text gathered in memory up to this size before it goes to
// the spool file.
constexpr size_t kSpoolChunk = 1 << 20;

}  // namespace

analysis::AnalysisWindow wholeWindow(std::span<const host::Transition> transitions,
                                     const std::vector<host::LayerResult>& results) {
  analysis::AnalysisWindow window;
  window.transitions = transitions;
  for (const host::LayerResult& result : results) {
    // A layer that ran but found nothing gives an empty span, while a layer that did not run
    // leaves its member unset.
    if (result.layer == 1) window.layer1 = recordsOf<Layer1Record>(result);
    if (result.layer == 2) window.layer2 = recordsOf<Layer2Record>(result);
  }
  return window;
}

// Held through a pointer and never moved, because the frame callback and the accumulator keep
// addresses into it.
struct StatsSession::State {
  StatsSetup setup;
  analysis::LdfView ldf;
  std::vector<std::string> warnings;
  std::unique_ptr<analysis::BusAccumulator> accumulator;
  std::unique_ptr<analysis::IntervalTally> intervals;
  std::optional<int64_t> reached;  // the stream time the windows so far reach
  // The JSON's frames: comma-separated objects, in memory while short.
  std::string frames;
  // Null until the frames first fill a chunk, so a short capture needs no temporary file.
  std::FILE* spool = nullptr;
  bool anyFrame = false;
  std::optional<analysis::LineQuality> line;

  void spoolFrame(const analysis::FrameTiming& frame) {
    // anyFrame decides on the comma, not frames.empty(), since spooling empties the string in the
    // middle of the list.
    if (anyFrame) frames.push_back(',');
    anyFrame = true;
    frames += analysis::frameTimingText(frame);
    if (frames.size() < kSpoolChunk) return;
    if (spool == nullptr) spool = std::tmpfile();
    // Without a spool file the frames stay in memory.
    if (spool != nullptr && std::fwrite(frames.data(), 1, frames.size(), spool) == frames.size())
      frames.clear();
  }

  // The intervals closed once the stream reached `now` (at its end, the
  // open one too), each a JSON line.
  void writeIntervals(int64_t now, bool end, const analysis::EventCounts* finalEvents = nullptr) {
    // The tally gets the event counts before it closes intervals. At the end they come from the
    // finished analysis instead of the accumulator's running figures.
    intervals->eventsDecided(finalEvents != nullptr ? *finalEvents : accumulator->eventsSoFar());
    if (end) {
      intervals->finish(now);
    } else {
      intervals->advance(now);
    }
    // Closed intervals are taken out even when there is nowhere to write them.
    const std::vector<analysis::IntervalFigures> done = intervals->takeClosed();
    std::FILE* out = setup.intervalOut;
    if (done.empty() || out == nullptr) return;
    for (const analysis::IntervalFigures& figures : done) {
      const std::string line = analysis::intervalJsonLine(figures);
      std::fwrite(line.data(), 1, line.size(), out);
    }
    std::fflush(out);
  }

  void copySpool(std::FILE* out) {
    if (spool == nullptr) return;
    std::rewind(spool);
    std::vector<char> buffer(kSpoolChunk);
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), spool)) > 0)
      std::fwrite(buffer.data(), 1, got, out);
  }

  ~State() {
    if (spool != nullptr) std::fclose(spool);
  }
};

StatsSession::StatsSession(const StatsSetup& setup) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.setup = setup;
  analysis::AnalysisSetup analysisSetup;
  analysisSetup.samplePeriodNs = setup.samplePeriodNs;
  analysisSetup.layer2 = setup.layer2;
  analysisSetup.keepFrames = setup.keepFrames;
  analysisSetup.pulses = setup.pulses;
  if (!setup.ldfPath.empty()) {
    readLdf(setup, true, &s.ldf, &analysisSetup.tables, &s.warnings);
    analysisSetup.ldf = &s.ldf;
  }
  if (setup.intervalNs > 0) {
    s.intervals = std::make_unique<analysis::IntervalTally>(setup.intervalNs, analysisSetup.ldf);
  }
  if (setup.json || s.intervals) {
    // Both uses are tested on each call, so a session can spool JSON and tally intervals at once.
    analysisSetup.onFrame = [&s](const analysis::FrameTiming& frame) {
      if (s.setup.json) s.spoolFrame(frame);
      if (s.intervals) s.intervals->add(frame);
    };
  }
  // Comes last: the move gives analysisSetup away, and the tally above still needs its ldf.
  s.accumulator = std::make_unique<analysis::BusAccumulator>(std::move(analysisSetup));
}

StatsSession::~StatsSession() = default;

const analysis::LdfView* StatsSession::ldf() const {
  return state_->setup.ldfPath.empty() ? nullptr : &state_->ldf;
}

void StatsSession::useInstance(const access::InstanceView& instance) {
  if (!instance || state_->setup.ldfPath.empty()) return;
  // The accumulator holds the address of this view, not a copy.
  state_->ldf = analysis::LdfView::ofInstance(instance);
}

void StatsSession::add(const analysis::AnalysisWindow& window, std::optional<int64_t> reached) {
  State& s = *state_;
  // Before the new frames are added, the tally advances to the window's first transition, with the
  // event counts as they stood until then.
  if (s.intervals && !window.transitions.empty()) {
    s.writeIntervals(window.transitions.front().time, false);
  }
  s.accumulator->add(window);
  // The time only moves forward: after 500, a window that reaches 400 leaves it at 500. The first
  // call sets it, whatever the time.
  auto reach = [&s](int64_t time) { s.reached = std::max(s.reached.value_or(time), time); };
  if (!window.transitions.empty()) reach(window.transitions.back().time);
  if (reached) reach(*reached);
  if (s.intervals && s.reached) s.writeIntervals(*s.reached, false);
}

analysis::BusAnalysis StatsSession::finish() {
  State& s = *state_;
  analysis::BusAnalysis result = s.accumulator->finish();
  // The frames measured at the end go to the last interval.
  if (s.intervals && s.reached) {
    const analysis::EventCounts events = analysis::countEvents(result.events);
    s.writeIntervals(*s.reached, true, &events);
  }
  result.warnings.insert(result.warnings.begin(), state_->warnings.begin(), state_->warnings.end());
  // Kept aside because the result goes to the caller and line() is asked for later.
  state_->line = result.line;
  return result;
}

const std::optional<analysis::LineQuality>& StatsSession::line() const {
  return state_->line;
}

void StatsSession::write(std::FILE* out) {
  const analysis::BusAnalysis result = finish();
  if (!state_->setup.json) {
    const std::string text = analysis::analysisText(result);
    std::fwrite(text.data(), 1, text.size(), out);
    return;
  }
  const auto [head, tail] = analysis::analysisJsonAroundFrames(result);
  std::fwrite(head.data(), 1, head.size(), out);
  // The spool has the earlier frames and the string those after them, so this order keeps the list
  // in sequence and its commas in place.
  state_->copySpool(out);
  std::fwrite(state_->frames.data(), 1, state_->frames.size(), out);
  std::fwrite(tail.data(), 1, tail.size(), out);
  std::fputc('\n', out);
}

analysis::BusAnalysis analyseDecode(const StatsSource& source) {
  StatsSetup setup = setupOf(source);
  // The result object is all the caller gets, so the frames must stay in it rather than go to a
  // spool.
  setup.keepFrames = true;
  StatsSession session(setup);
  session.add(wholeDecode(source));
  return session.finish();
}

std::optional<analysis::LineQuality> writeStats(std::FILE* out, const StatsSource& source,
                                                bool json) {
  StatsSetup setup = setupOf(source);
  setup.json = json;
  StatsSession session(setup);
  session.add(wholeDecode(source));
  session.write(out);
  return session.line();
}

std::vector<std::string> timingByRecord(const StatsSource& source) {
  analysis::LdfView ldf;
  std::vector<std::string> warnings;
  if (!source.ldfPath.empty()) readLdf(setupOf(source), false, &ldf, nullptr, &warnings);
  return timingByRecord(wholeDecode(source), source.ldfPath.empty() ? nullptr : &ldf);
}

std::vector<std::string> timingByRecord(const analysis::AnalysisWindow& window,
                                        const analysis::LdfView* ldf,
                                        std::span<const host::Transition> following) {
  std::vector<std::string> timing(window.layer2 ? window.layer2->size() : 0);
  for (const analysis::FrameTiming& frame : analysis::measureWindowFrames(window, ldf, following)) {
    // frame.index counts from the start of the stream: index 1205 in a window whose first record
    // is 1200 goes to slot 5.
    const int64_t local = frame.index - window.firstLayer2Index;
    // Index 1199 in that window would give -1; such frames, and those past the last record, have
    // no slot here.
    if (local < 0 || static_cast<size_t>(local) >= timing.size()) continue;
    timing[static_cast<size_t>(local)] = analysis::frameTimingText(frame);
  }
  return timing;
}

}  // namespace lindec::cli
