// Which schedule table the master runs over each stretch of traffic.
#pragma once

#include <vector>

#include "analysis/bus_analysis.h"

namespace lindec::analysis {

// Follows the headers through the tables: a run keeps its table while the
// headers take its entries in turn; a header that another table explains
// for longer from here on is a switch; one the running table holds further
// on leaves the entries between missing; any other is foreign. A sleep
// (four seconds without a header) ends a run. Headers with a parity error
// say nothing about the schedule but break the chain of slot delays.
std::vector<ScheduleRun> followSchedules(const std::vector<ScheduleTable>& tables,
                                         const std::vector<FrameTiming>& frames,
                                         const AnalysisInput& input);

}  // namespace lindec::analysis
