// The one place the page's timing and summary figures come from: the bus
// statistics object of `lindec stats --format json`, trimmed for the page.
#pragma once

#include <nlohmann/json.hpp>

#include "report/report_input.h"

namespace lindec::report {

// The page embeds every top-level group of the statistics object except
// the per-frame list, which grows with the capture; in its place
// "worstFrames" keeps the frames with the longest frame time relative to
// nominal (at most kPageWorstFrames, ranked as the statistics rank theirs),
// "timingFlags" counts the frames flagged too long, and each identifier
// gains "responseSpaceNs" {min, mean, max} over its answered frames (null
// when none), and "loadOverTime" the bus load in kLoadIntervals equal
// intervals of the capture {start, intervalNs, load: [fraction]}, from the
// frames the summary's load counts. Null without an analysis. The object is
// built in the analysis's own JSON type, as data.
inline constexpr size_t kPageWorstFrames = 20;
inline constexpr size_t kLoadIntervals = 300;

nlohmann::ordered_json busStatistics(const ReportInput& input);

}  // namespace lindec::report
