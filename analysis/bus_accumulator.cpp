/*
 * Feeds a capture window by window into the tallies that make up a bus analysis. The meter turns
 * records into measured frames, and take() passes these on in order before the event tracker sees
 * the window's transitions. While the meter is waiting, transitions are held back and later
 * released ahead of newer ones. finish() drains what remains and moves the results out, whereas
 * sofar() leaves the running state untouched.
 */
#include "analysis/bus_accumulator.h"

#include "analysis/bus_events.h"
#include "analysis/bus_statistics.h"
#include "analysis/frame_meter.h"
#include "analysis/schedule_runs.h"

namespace lindec::analysis {

struct BusAccumulator::State {
  // Members are initialised in the order they are declared, so setup must stay first: the others
  // read from it, since the argument has been moved away by then.
  explicit State(AnalysisSetup from)
      : setup(std::move(from)),
        meter(setup.ldf, setup.layer2),
        ids(setup.ldf, setup.samplePeriodNs),
        follower(setup.tables, setup.ldf),
        line(setup.pulses, setup.samplePeriodNs, setup.keepFrames) {}

  void take(std::vector<MeasuredFrame>* measured) {
    for (MeasuredFrame& frame : *measured) {
      const FrameTiming& timing = frame.timing;
      ids.add(timing, frame.generation);
      bus.add(timing);
      events.addFrame(timing, frame.recordWithoutData);
      follower.add(timing, frame.generation);
      longest.add(timing);
      line.addSync(timing.bitNs);
      if (setup.onFrame) setup.onFrame(timing);
      // The move empties the timing, so it has to come after everything that reads it.
      if (setup.keepFrames) frames.push_back(std::move(frame.timing));
    }
    measured->clear();
  }

  AnalysisSetup setup;
  FrameMeter meter;
  IdentifierTally ids;
  BusTally bus;
  EventTracker events;
  ScheduleFollower follower;
  LongestFrames longest{kStatsLongestFrames};
  LineQualityMeter line;
  std::vector<FrameTiming> frames;
  // Transitions the events see only once the frames before them are
  // measured: a sync field whose edges run past its window holds them back.
  std::vector<host::Transition> heldBack;
  std::vector<MeasuredFrame> measured;
};

BusAccumulator::BusAccumulator(AnalysisSetup setup)
    : state_(std::make_unique<State>(std::move(setup))) {}

BusAccumulator::~BusAccumulator() = default;

void BusAccumulator::add(const AnalysisWindow& window) {
  State& s = *state_;
  s.meter.add(window, &s.measured);
  s.take(&s.measured);
  if (s.setup.pulses != nullptr) s.line.add(window);
  // Breaks go in before the transitions, because addTransitions() decides pulses at once and
  // rejects those that start where a break does.
  s.events.addBreaks(window.layer1);
  s.bus.addTransitions(window.transitions);
  if (s.meter.waiting()) {
    s.heldBack.insert(s.heldBack.end(), window.transitions.begin(), window.transitions.end());
    return;
  }
  // Older transitions go first, since the tracker pairs edges in time order.
  if (!s.heldBack.empty()) {
    s.events.addTransitions(s.heldBack);
    s.heldBack.clear();
  }
  s.events.addTransitions(window.transitions);
}

EventCounts BusAccumulator::eventsSoFar() const {
  return state_->events.decided();
}

BusAnalysis BusAccumulator::finish() {
  State& s = *state_;
  s.meter.finish(&s.measured);
  s.take(&s.measured);
  s.events.addTransitions(s.heldBack);
  s.heldBack.clear();
  BusAnalysis analysis;
  analysis.bus = s.bus.finish(s.setup.samplePeriodNs);
  analysis.frames = std::move(s.frames);
  analysis.longest = s.longest.finish();
  analysis.ids = s.ids.finish();
  analysis.events = s.events.finish();
  analysis.tables = s.setup.tables;
  analysis.runs = s.follower.finish();
  if (s.setup.pulses != nullptr) analysis.line = s.line.finish();
  return analysis;
}

BusAnalysis BusAccumulator::sofar() const {
  const State& s = *state_;
  BusAnalysis analysis;
  analysis.bus = s.bus.finish(s.setup.samplePeriodNs);
  // finish() on the tracker closes open pulses and sleeps, so it runs on a copy and the live
  // tracker can go on.
  EventTracker events = s.events;
  events.addTransitions(s.heldBack);
  analysis.events = events.finish();
  return analysis;
}

}  // namespace lindec::analysis
