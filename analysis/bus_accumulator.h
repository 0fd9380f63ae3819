// The bus analysis fed window by window: each window's frames and
// transitions go into running figures per identifier, per schedule run and
// per event, so that memory does not grow with the capture (unless every
// frame's timing is asked for). finish() gives what analyseBus gives on
// the windows' concatenation.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "analysis/bus_analysis.h"
#include "analysis/bus_events.h"

namespace lindec::analysis {

// What the analysis reads besides the records.
struct AnalysisSetup {
  int64_t samplePeriodNs = 0;
  const LdfView* ldf = nullptr;  // null or empty: no names, lengths or speed
  std::vector<ScheduleTable> tables;
  bool layer2 = false;      // whether layer 2 ran (with an LDF)
  bool keepFrames = false;  // BusAnalysis::frames holds every frame
  // Sees every frame's timing once, in capture order (the JSON's frames).
  std::function<void(const FrameTiming&)> onFrame;
  // The raw line's short pulses, as the decode's stream was read; none: no
  // line-quality figures.
  noise::PulseQueue* pulses = nullptr;
};

class BusAccumulator {
 public:
  explicit BusAccumulator(AnalysisSetup setup);
  ~BusAccumulator();
  BusAccumulator(const BusAccumulator&) = delete;
  BusAccumulator& operator=(const BusAccumulator&) = delete;

  void add(const AnalysisWindow& window);
  // The bus events decided so far, by type.
  EventCounts eventsSoFar() const;
  // Once, after the last window.
  BusAnalysis finish();
  // The bus summary and the events as they stand, as if the capture ended
  // after the windows added so far (a live view's figures); the other
  // parts are left empty, and adding goes on.
  BusAnalysis sofar() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lindec::analysis
