#include "report/stats_adapter.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "analysis/analysis_json.h"

namespace lindec::report {

namespace {

using nlohmann::json;

// The analysis without its per-frame list, rendered by the analysis itself.
json summaryOf(const analysis::BusAnalysis& full) {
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
  json stats = json::parse(analysis::analysisJson(summary).dump());
  stats.erase("frames");
  return stats;
}

// A response space is measured from the identifier's end as ten bit times
// of the sync field's estimate, which is off by a part of a sample per
// edge: a response that follows at once can measure a little below zero.
// Within that error it is no overlap, and shown as none.
constexpr double kSpaceErrorSamples = 4;

double responseSpace(double measuredNs, int64_t samplePeriodNs) {
  const double error =
      kSpaceErrorSamples * static_cast<double>(std::max<int64_t>(1, samplePeriodNs));
  return measuredNs < 0 && measuredNs >= -error ? 0.0 : measuredNs;
}

// Response space per identifier over its answered frames: the per-frame
// figure the page shows per identifier.
void addResponseSpaces(const analysis::BusAnalysis& full, int64_t samplePeriodNs, json* stats) {
  struct Range {
    double min = INFINITY, max = -INFINITY, sum = 0;
    uint64_t count = 0;
  };
  std::map<int, Range> byId;
  for (const analysis::FrameTiming& frame : full.frames) {
    if (!frame.responseSpaceNs) continue;
    const double space = responseSpace(*frame.responseSpaceNs, samplePeriodNs);
    Range& range = byId[frame.id];
    range.min = std::min(range.min, space);
    range.max = std::max(range.max, space);
    range.sum += space;
    ++range.count;
  }
  for (json& id : (*stats)["ids"]) {
    auto found = byId.find(id.value("id", -1));
    if (found == byId.end()) {
      id["responseSpaceNs"] = nullptr;
      continue;
    }
    const Range& r = found->second;
    id["responseSpaceNs"] = {{"min", std::llround(r.min)},
                             {"mean", std::llround(r.sum / static_cast<double>(r.count))},
                             {"max", std::llround(r.max)}};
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
    for (const analysis::FrameTiming& frame : full.frames) {
      double from = static_cast<double>(frame.start);
      while (from < frame.end) {
        const auto bin = static_cast<size_t>(
            std::clamp(std::floor((from - start) / width), 0.0, double{kLoadIntervals - 1}));
        const double binEnd = bin + 1 == kLoadIntervals ? frame.end : start + (bin + 1) * width;
        const double to = std::min(frame.end, std::max(binEnd, from));
        busy[bin] += to - from;
        if (to <= from) break;
        from = to;
      }
    }
  }
  json load = json::array();
  for (double b : busy)
    load.push_back(width > 0 ? std::round(std::min(1.0, b / width) * 1e6) / 1e6 : 0.0);
  (*stats)["loadOverTime"] = {{"start", full.bus.start}, {"intervalNs", width}, {"load", load}};
}

void addWorstFrames(const analysis::BusAnalysis& full, json* stats) {
  std::vector<const analysis::FrameTiming*> ranked;
  uint64_t headerTooLong = 0, frameTooLong = 0;
  for (const analysis::FrameTiming& frame : full.frames) {
    headerTooLong += frame.headerTooLong;
    frameTooLong += frame.frameTooLong;
    if (frame.frameNs && frame.nominalFrameNs > 0) ranked.push_back(&frame);
  }
  auto ratio = [](const analysis::FrameTiming* f) { return *f->frameNs / f->nominalFrameNs; };
  const size_t keep = std::min(kWorstFrames, ranked.size());
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<ptrdiff_t>(keep), ranked.end(),
                    [&](auto* a, auto* b) { return ratio(a) > ratio(b); });
  json worst = json::array();
  for (size_t i = 0; i < keep; ++i)
    worst.push_back(json::parse(analysis::frameTimingJson(*ranked[i]).dump()));
  (*stats)["worstFrames"] = std::move(worst);
  (*stats)["timingFlags"] = {{"headerTooLong", headerTooLong}, {"frameTooLong", frameTooLong}};
}

}  // namespace

json busStatistics(const ReportInput& input) {
  if (input.analysis == nullptr) return nullptr;
  json stats = summaryOf(*input.analysis);
  addResponseSpaces(*input.analysis, input.samplePeriodNs, &stats);
  addLoadOverTime(*input.analysis, &stats);
  addWorstFrames(*input.analysis, &stats);
  return stats;
}

}  // namespace lindec::report
