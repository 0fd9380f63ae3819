/*
 * Runs the whole capture through the incremental accumulator as one window whose layer-2 records
 * start at index 0, with every frame's timing kept for the result.
 */
#include "analysis/bus_accumulator.h"

namespace lindec::analysis {

// The whole capture as one window.
BusAnalysis analyseBus(const AnalysisInput& input) {
  AnalysisSetup setup;
  setup.samplePeriodNs = input.samplePeriodNs;
  setup.ldf = input.ldf;
  setup.tables = input.tables;
  setup.layer2 = input.layer2.has_value();
  setup.keepFrames = true;
  BusAccumulator accumulator(std::move(setup));
  accumulator.add({input.transitions, input.layer1, input.layer2, 0});
  return accumulator.finish();
}

}  // namespace lindec::analysis
