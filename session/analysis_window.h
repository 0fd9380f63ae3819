// A decoded window's own transitions and records as the bus analysis
// takes them, window by window.
#pragma once

#include "analysis/bus_analysis.h"
#include "session/window_engine.h"

namespace lindec::session {

analysis::AnalysisWindow analysisWindowOf(const DecodedWindow& window);

}  // namespace lindec::session
