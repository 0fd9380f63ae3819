/*
 * Measures the frames first, because the identifier statistics, bus summary, events and schedule
 * runs are all computed from them. An absent layer 2 is passed on to the identifier statistics as
 * an empty span.
 */
#include "analysis/bus_analysis.h"
#include "analysis/bus_statistics.h"
#include "analysis/schedule_runs.h"

namespace lindec::analysis {

BusAnalysis analyseBus(const AnalysisInput& input) {
  BusAnalysis analysis;
  analysis.frames = measureFrames(input);
  const std::span<const Layer2Record> layer2 =
      input.layer2 ? *input.layer2 : std::span<const Layer2Record>();
  analysis.ids = identifierStats(analysis.frames, input.ldf, layer2);
  analysis.bus = busSummary(input, analysis.frames);
  analysis.events = busEvents(input, analysis.frames);
  analysis.tables = input.tables;
  analysis.runs = followSchedules(input.tables, analysis.frames, input);
  return analysis;
}

}  // namespace lindec::analysis
