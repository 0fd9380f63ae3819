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

// Response space per identifier over its answered frames: the per-frame
// figure the page shows per identifier.
void addResponseSpaces(const analysis::BusAnalysis& full, json* stats) {
  struct Range {
    double min = INFINITY, max = -INFINITY, sum = 0;
    uint64_t count = 0;
  };
  std::map<int, Range> byId;
  for (const analysis::FrameTiming& frame : full.frames) {
    if (!frame.responseSpaceNs) continue;
    Range& range = byId[frame.id];
    range.min = std::min(range.min, *frame.responseSpaceNs);
    range.max = std::max(range.max, *frame.responseSpaceNs);
    range.sum += *frame.responseSpaceNs;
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
  addResponseSpaces(*input.analysis, &stats);
  addWorstFrames(*input.analysis, &stats);
  return stats;
}

}  // namespace lindec::report
