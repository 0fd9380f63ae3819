/*
 * Builds the page's statistics object by rendering a copy of the analysis without its frames and
 * then adding groups taken from the full analysis. busStatistics runs summaryOf first, because the
 * three steps after it write into the object it returns. Those steps read the full analysis and
 * not the copy, whose frame list is empty.
 */
#include "report/stats_adapter.h"

#include <algorithm>
#include <cmath>

#include "analysis/analysis_json.h"
#include "analysis/bus_statistics.h"

namespace lindec::report {

namespace {

using json = nlohmann::ordered_json;

// The analysis without its per-frame list, rendered by the analysis itself.
json summaryOf(const analysis::BusAnalysis& full) {
  // frames is left out on purpose, which saves copying and rendering it. A group added to
  // BusAnalysis reaches the page only when it is copied here too.
  analysis::BusAnalysis summary;
  summary.bus = full.bus;
  summary.ids = full.ids;
  summary.events = full.events;
  summary.tables = full.tables;
  summary.runs = full.runs;
  summary.warnings = full.warnings;
  // Its pulses travel as columns of their own.
  if (full.line) {
    summary.line.emplace(*full.line);
    summary.line->kept.clear();
  }
  json stats = analysis::analysisJson(summary);
  stats.erase("frames");
  return stats;
}

// Each identifier's response spaces, as the analysis summed them.
void addResponseSpaces(const analysis::BusAnalysis& full, json* stats) {
  json& ids = (*stats)["ids"];
  // Entries are matched by position, so analysisJson has to list the identifiers in the order of
  // full.ids.
  for (size_t i = 0; i < full.ids.size() && i < ids.size(); ++i) {
    const auto& spaces = full.ids[i].responseSpaceNs;
    if (!spaces) {
      ids[i]["responseSpaceNs"] = nullptr;
      continue;
    }
    ids[i]["responseSpaceNs"] = {{"min", std::llround(spaces->min)},
                                 {"mean", std::llround(spaces->mean)},
                                 {"max", std::llround(spaces->max)}};
  }
}

// The bus load over time, from the frames' busy times the summary's load
// adds up: each frame's time from its break to its last stop bit, spread
// over the intervals it covers.
void addLoadOverTime(const analysis::BusAnalysis& full, json* stats) {
  const double start = static_cast<double>(full.bus.start);
  const double width = static_cast<double>(full.bus.end - full.bus.start) / kLoadIntervals;
  std::vector<double> busy(kLoadIntervals, 0.0);
  if (width > 0) {
    // With intervals of 10000 ns from 0, a frame from 9000 to 26000 adds 1000 to the first, 10000
    // to the second and 6000 to the third, giving loads of 0.1, 1 and 0.6.
    for (const analysis::FrameTiming& frame : full.frames) {
      double from = static_cast<double>(frame.start);
      while (from < frame.end) {
        const auto bin = static_cast<size_t>(
            std::clamp(std::floor((from - start) / width), 0.0, double{kLoadIntervals - 1}));
        // The last interval takes the whole rest of a frame, even past the end of the capture.
        const double binEnd = bin + 1 == kLoadIntervals ? frame.end : start + (bin + 1) * width;
        const double to = std::min(frame.end, std::max(binEnd, from));
        busy[bin] += to - from;
        // Rounding can leave from on the end of its interval; without the break the loop would
        // then never advance.
        if (to <= from) break;
        from = to;
      }
    }
  }
  json load = json::array();
  // A capture of no length still gets its kLoadIntervals entries, all 0.
  for (double b : busy)
    load.push_back(width > 0 ? std::round(std::min(1.0, b / width) * 1e6) / 1e6 : 0.0);
  (*stats)["loadOverTime"] = {{"start", full.bus.start}, {"intervalNs", width}, {"load", load}};
}

void addWorstFrames(const analysis::BusAnalysis& full, json* stats) {
  analysis::LongestFrames ranking(kPageWorstFrames);
  uint64_t headerTooLong = 0, frameTooLong = 0;
  // The flags are counted over every frame, not only those the ranking keeps.
  for (const analysis::FrameTiming& frame : full.frames) {
    headerTooLong += frame.headerTooLong;
    frameTooLong += frame.frameTooLong;
    ranking.add(frame);
  }
  json worst = json::array();
  for (const analysis::FrameTiming& frame : ranking.finish())
    worst.push_back(analysis::frameTimingJson(frame));
  (*stats)["worstFrames"] = std::move(worst);
  (*stats)["timingFlags"] = {{"headerTooLong", headerTooLong}, {"frameTooLong", frameTooLong}};
}

}  // namespace

json busStatistics(const ReportInput& input) {
  if (input.analysis == nullptr) return nullptr;
  json stats = summaryOf(*input.analysis);
  addResponseSpaces(*input.analysis, &stats);
  addLoadOverTime(*input.analysis, &stats);
  addWorstFrames(*input.analysis, &stats);
  return stats;
}

}  // namespace lindec::report
