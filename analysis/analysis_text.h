// The analysis as tables for people: bus summary, identifiers, events,
// schedule runs with their slot delays, and the frames furthest from their
// nominal time.
#pragma once

#include <string>

#include "analysis/bus_analysis.h"

namespace lindec::analysis {

std::string analysisText(const BusAnalysis& analysis);

}  // namespace lindec::analysis
