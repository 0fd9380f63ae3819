#include "report/stats_adapter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <unordered_set>

namespace lindec::report {

namespace {

using nlohmann::json;

// Until the analysis library is linked in: the summary figures the page
// needs (span, frames, errors by kind per identifier, periods, load), in
// the statistics object's shape.
json minimalStatistics(const ReportInput& input) {
  const auto& transitions = *input.transitions;
  const int64_t start = transitions.empty() ? 0 : transitions.front().time;
  const int64_t end = transitions.empty() ? 0 : transitions.back().time;

  struct PerId {
    uint64_t headers = 0, answered = 0;
    uint64_t parity = 0, checksum = 0, incomplete = 0, framing = 0, undefined = 0;
    std::vector<int64_t> starts;
    std::unordered_set<std::string> distinct;
  };
  std::map<int, PerId> ids;
  uint64_t frames = 0, errors = 0;
  int64_t busy = 0;
  for (size_t i = 0; i < input.layer2.count; ++i) {
    const Layer2Record& r = input.layer2[i];
    if (r.flags & Headerless) continue;
    ++frames;
    if (r.flags != 0) ++errors;
    busy += r.endTime - r.startTime;
    PerId& id = ids[r.id & 0x3F];
    ++id.headers;
    if (r.dataCount > 0) ++id.answered;
    id.parity += (r.flags & PidError) != 0;
    id.checksum += (r.flags & ChecksumError) != 0;
    id.incomplete += (r.flags & Incomplete) != 0;
    id.framing += (r.flags & PhysicalBitError) != 0;
    id.undefined += (r.flags & IdUndefined) != 0;
    id.starts.push_back(r.startTime);
    const uint8_t* data = frameData(r);
    if (data != nullptr && id.distinct.size() < 4096) {
      id.distinct.insert(std::string(reinterpret_cast<const char*>(data), r.dataCount));
    }
  }

  json idList = json::array();
  for (auto& [number, id] : ids) {
    json period = nullptr;
    if (id.starts.size() >= 2) {
      double sum = 0, squares = 0;
      int64_t low = INT64_MAX, high = 0;
      for (size_t k = 1; k < id.starts.size(); ++k) {
        int64_t gap = id.starts[k] - id.starts[k - 1];
        low = std::min(low, gap);
        high = std::max(high, gap);
        sum += static_cast<double>(gap);
      }
      double count = static_cast<double>(id.starts.size() - 1);
      double mean = sum / count;
      for (size_t k = 1; k < id.starts.size(); ++k) {
        double d = static_cast<double>(id.starts[k] - id.starts[k - 1]) - mean;
        squares += d * d;
      }
      period = {{"min", low},
                {"mean", std::llround(mean)},
                {"max", high},
                {"stddev", std::llround(std::sqrt(squares / count))}};
    }
    idList.push_back({{"id", number},
                      {"name", nullptr},
                      {"headers", id.headers},
                      {"answered", id.answered},
                      {"errors",
                       {{"parity", id.parity},
                        {"checksum", id.checksum},
                        {"incomplete", id.incomplete},
                        {"framing", id.framing},
                        {"undefined", id.undefined}}},
                      {"periodNs", period},
                      {"distinctData", id.distinct.size()}});
  }
  const double span = static_cast<double>(end - start);
  return {{"capture", {{"start", start}, {"end", end}, {"samplePeriod", input.samplePeriodNs}}},
          {"bus",
           {{"frames", frames},
            {"errors", errors},
            {"load", span > 0 ? static_cast<double>(busy) / span : 0.0},
            {"baud", nullptr}}},
          {"ids", idList},
          {"events", json::array()},
          {"schedules", {{"tables", json::array()}, {"runs", json::array()}}},
          {"warnings", json::array()},
          {"source", "minimal"}};
}

}  // namespace

json busStatistics(const ReportInput& input) {
  json stats = minimalStatistics(input);
  if (stats.contains("frames")) {
    json& frames = stats["frames"];
    std::vector<const json*> ranked;
    uint64_t headerTooLong = 0, frameTooLong = 0;
    for (const json& frame : frames) {
      headerTooLong += frame.value("headerTooLong", false);
      frameTooLong += frame.value("frameTooLong", false);
      if (frame["frameNs"].is_number() && frame["nominalFrameNs"].is_number()) {
        ranked.push_back(&frame);
      }
    }
    auto ratio = [](const json* f) {
      return (*f)["frameNs"].get<double>() / std::max(1.0, (*f)["nominalFrameNs"].get<double>());
    };
    size_t keep = std::min(kWorstFrames, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<ptrdiff_t>(keep), ranked.end(),
                      [&](const json* a, const json* b) { return ratio(a) > ratio(b); });
    json worst = json::array();
    for (size_t i = 0; i < keep; ++i)
      worst.push_back(*ranked[i]);
    stats["worstFrames"] = worst;
    stats["timingFlags"] = {{"headerTooLong", headerTooLong}, {"frameTooLong", frameTooLong}};
    stats.erase("frames");
  }
  return stats;
}

}  // namespace lindec::report
