// The analysis as one JSON object (the `lindec stats --format json` schema)
// and a frame's timing as decode's "timing" object.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "analysis/bus_analysis.h"
#include "analysis/interval_figures.h"
#include "analysis/schedule_tables.h"

namespace lindec::analysis {

// Keys in schema order; times in whole nanoseconds.
nlohmann::ordered_json frameTimingJson(const FrameTiming& frame);
// frameTimingJson(frame).dump(), written without the tree.
std::string frameTimingText(const FrameTiming& frame);
nlohmann::ordered_json analysisJson(const BusAnalysis& analysis);
// The LDF's schedule tables as the analysis's "schedules" object lists them.
nlohmann::ordered_json scheduleTablesJson(const std::vector<ScheduleTable>& tables);

// The same object as analysisJson(analysis).dump(), written frame by frame
// without building the whole tree: a long capture has millions of frames.
void appendAnalysisJson(std::string* out, const BusAnalysis& analysis);

// That object's text before and after the frames' objects (written
// comma-separated between the two), its frames left out: for frames
// written elsewhere as they come.
std::pair<std::string, std::string> analysisJsonAroundFrames(const BusAnalysis& analysis);

// One interval of a live analysis as a line of JSON (with its line end):
// {"type":"interval","start","end","frames","errors","load","ids":[{"id",
// "name","headers","answered","errors":{...},"lastPeriodNs"}]}, the
// identifiers those of its frames.
std::string intervalJsonLine(const IntervalFigures& figures);

}  // namespace lindec::analysis
