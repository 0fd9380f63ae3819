#include "analysis/analysis_json.h"

#include <cmath>

#include "analysis/line_quality_output.h"

namespace lindec::analysis {

namespace {

using Json = nlohmann::ordered_json;

int64_t ns(double value) {
  return static_cast<int64_t>(std::llround(value));
}

// Figures that are no times keep a few decimals: enough for a reader,
// without the float noise.
double rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale + 0.0;  // never "-0"
}

Json optionalNs(const std::optional<double>& value) {
  return value ? Json(ns(*value)) : Json(nullptr);
}

Json statsJson(const std::optional<PeriodStats>& stats, bool withDeviation) {
  if (!stats) return nullptr;
  Json out = {{"min", ns(stats->min)}, {"mean", ns(stats->mean)}, {"max", ns(stats->max)}};
  if (withDeviation) out["stddev"] = ns(stats->stddev);
  return out;
}

const char* eventName(BusEvent::Type type) {
  switch (type) {
    case BusEvent::Type::WakeUp:
      return "wakeup";
    case BusEvent::Type::Sleep:
      return "sleep";
    case BusEvent::Type::GoToSleep:
      return "goToSleep";
  }
  return "";
}

// An identifier's errors, by kind.
Json errorCounts(const IdentifierStats& id) {
  return {{"parity", id.parity},
          {"checksum", id.checksum},
          {"incomplete", id.incomplete},
          {"no-response", id.noResponse},
          {"framing", id.framing},
          {"undefined", id.undefined}};
}

Json optionalText(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// The text frameTimingJson(f).dump() gives, written directly: a long
// capture has millions of frames, and building each as a tree of keys
// costs more than the rest of the analysis. Numbers with a fraction go
// through the library's own formatting.
void appendKey(std::string* out, const char* key) {
  if (out->back() != '{') out->push_back(',');
  out->push_back('"');
  out->append(key);
  out->append("\":");
}
void appendInteger(std::string* out, const char* key, int64_t value) {
  appendKey(out, key);
  out->append(std::to_string(value));
}
void appendReal(std::string* out, const char* key, const std::optional<double>& value) {
  appendKey(out, key);
  out->append(value ? Json(*value).dump() : "null");
}
void appendOptionalNs(std::string* out, const char* key, const std::optional<double>& value) {
  appendKey(out, key);
  out->append(value ? std::to_string(ns(*value)) : "null");
}
void appendBool(std::string* out, const char* key, bool value) {
  appendKey(out, key);
  out->append(value ? "true" : "false");
}

void appendFrameTiming(std::string* out, const FrameTiming& f) {
  out->push_back('{');
  appendKey(out, "index");
  out->append(f.index >= 0 ? std::to_string(f.index) : "null");
  appendInteger(out, "id", f.id);
  appendInteger(out, "start", f.start);
  appendReal(out, "baud", rounded(f.baud, 2));
  appendReal(out, "baudDeviation",
             f.baudDeviation ? std::optional(rounded(*f.baudDeviation, 3)) : std::nullopt);
  appendReal(out, "breakBits", rounded(f.breakBits, 3));
  appendReal(out, "delimiterBits", rounded(f.delimiterBits, 3));
  appendInteger(out, "headerNs", ns(f.headerNs));
  appendOptionalNs(out, "responseSpaceNs", f.responseSpaceNs);
  appendKey(out, "interByteNs");
  out->push_back('[');
  for (size_t i = 0; i < f.interByteNs.size(); ++i) {
    if (i > 0) out->push_back(',');
    out->append(std::to_string(ns(f.interByteNs[i])));
  }
  out->push_back(']');
  appendOptionalNs(out, "responseNs", f.responseNs);
  appendOptionalNs(out, "frameNs", f.frameNs);
  appendInteger(out, "nominalFrameNs", ns(f.nominalFrameNs));
  appendBool(out, "headerTooLong", f.headerTooLong);
  appendBool(out, "frameTooLong", f.frameTooLong);
  out->push_back('}');
}

}  // namespace

std::string frameTimingText(const FrameTiming& f) {
  std::string out;
  appendFrameTiming(&out, f);
  return out;
}

Json frameTimingJson(const FrameTiming& f) {
  Json interBytes = Json::array();
  for (double space : f.interByteNs)
    interBytes.push_back(ns(space));
  return {
      {"index", f.index >= 0 ? Json(f.index) : Json(nullptr)},
      {"id", f.id},
      {"start", f.start},
      {"baud", rounded(f.baud, 2)},
      {"baudDeviation", f.baudDeviation ? Json(rounded(*f.baudDeviation, 3)) : Json(nullptr)},
      {"breakBits", rounded(f.breakBits, 3)},
      {"delimiterBits", rounded(f.delimiterBits, 3)},
      {"headerNs", ns(f.headerNs)},
      {"responseSpaceNs", optionalNs(f.responseSpaceNs)},
      {"interByteNs", interBytes},
      {"responseNs", optionalNs(f.responseNs)},
      {"frameNs", optionalNs(f.frameNs)},
      {"nominalFrameNs", ns(f.nominalFrameNs)},
      {"headerTooLong", f.headerTooLong},
      {"frameTooLong", f.frameTooLong},
  };
}

namespace {

// Everything but the frames, which are left an empty array.
Json summaryJson(const BusAnalysis& a) {
  Json out;
  out["capture"] = {
      {"start", a.bus.start}, {"end", a.bus.end}, {"samplePeriod", a.bus.samplePeriod}};
  Json baud = nullptr;
  if (a.bus.baudMean) {
    baud = {{"min", rounded(*a.bus.baudMin, 2)},
            {"mean", rounded(*a.bus.baudMean, 2)},
            {"max", rounded(*a.bus.baudMax, 2)}};
  }
  out["bus"] = {{"frames", a.bus.frames},
                {"errors", a.bus.errors},
                {"load", rounded(a.bus.load, 6)},
                {"baud", baud}};
  out["frames"] = Json::array();

  Json ids = Json::array();
  for (const IdentifierStats& id : a.ids) {
    ids.push_back({{"id", id.id},
                   {"name", optionalText(id.name)},
                   {"headers", id.headers},
                   {"answered", id.answered},
                   {"errors", errorCounts(id)},
                   {"periodNs", statsJson(id.periodNs, true)},
                   {"distinctData", id.distinctData}});
  }
  out["ids"] = std::move(ids);

  Json events = Json::array();
  for (const BusEvent& event : a.events) {
    Json e = {{"type", eventName(event.type)}, {"start", event.start}};
    if (event.type != BusEvent::Type::GoToSleep) e["lengthNs"] = ns(event.lengthNs);
    if (event.type == BusEvent::Type::WakeUp) {
      e["firstHeaderDelayNs"] = optionalNs(event.firstHeaderDelayNs);
    }
    events.push_back(std::move(e));
  }
  out["events"] = std::move(events);

  Json tables = scheduleTablesJson(a.tables);
  Json runs = Json::array();
  for (const ScheduleRun& run : a.runs) {
    Json slots = Json::array();
    for (const SlotStats& slot : run.slots) {
      slots.push_back({{"frame", slot.label},
                       {"delayMs", slot.delayMs},
                       {"observedNs", statsJson(slot.observedNs, false)},
                       {"count", slot.count}});
    }
    runs.push_back({{"table", run.table},
                    {"start", run.start},
                    {"end", run.end},
                    {"slots", std::move(slots)},
                    {"missing", run.missing},
                    {"foreign", run.foreign}});
  }
  out["schedules"] = {{"tables", std::move(tables)}, {"runs", std::move(runs)}};
  if (a.line) out["lineQuality"] = lineQualityJson(*a.line);
  out["warnings"] = a.warnings;
  return out;
}

}  // namespace

Json scheduleTablesJson(const std::vector<ScheduleTable>& tables) {
  Json out = Json::array();
  for (const ScheduleTable& table : tables) {
    Json entries = Json::array();
    for (const ScheduleEntry& entry : table.entries) {
      entries.push_back({{"frame", optionalText(entry.frame)},
                         {"command", optionalText(entry.command)},
                         {"delayMs", entry.delayMs}});
    }
    out.push_back({{"name", table.name}, {"entries", std::move(entries)}});
  }
  return out;
}

Json analysisJson(const BusAnalysis& a) {
  Json out = summaryJson(a);
  Json& frames = out["frames"];
  for (const FrameTiming& frame : a.frames)
    frames.push_back(frameTimingJson(frame));
  return out;
}

std::pair<std::string, std::string> analysisJsonAroundFrames(const BusAnalysis& a) {
  // The summary with an empty frames array, split where the frames go.
  std::string summary = summaryJson(a).dump();
  constexpr std::string_view kEmptyFrames = "\"frames\":[]";
  const size_t at = summary.find(kEmptyFrames) + kEmptyFrames.size() - 1;
  return {summary.substr(0, at), summary.substr(at)};
}

void appendAnalysisJson(std::string* out, const BusAnalysis& a) {
  const auto [head, tail] = analysisJsonAroundFrames(a);
  out->append(head);
  for (size_t i = 0; i < a.frames.size(); ++i) {
    if (i > 0) out->push_back(',');
    appendFrameTiming(out, a.frames[i]);
  }
  out->append(tail);
}

std::string intervalJsonLine(const IntervalFigures& figures) {
  Json ids = Json::array();
  for (const IdentifierStats& id : figures.ids) {
    const auto period = figures.lastPeriodNs.find(id.id);
    ids.push_back({{"id", id.id},
                   {"name", optionalText(id.name)},
                   {"headers", id.headers},
                   {"answered", id.answered},
                   {"errors", errorCounts(id)},
                   {"lastPeriodNs",
                    period == figures.lastPeriodNs.end() ? Json(nullptr) : Json(period->second)}});
  }
  Json events = Json::object();
  for (BusEvent::Type type :
       {BusEvent::Type::WakeUp, BusEvent::Type::Sleep, BusEvent::Type::GoToSleep}) {
    events[eventName(type)] = figures.events[static_cast<size_t>(type)];
  }
  const Json line = {{"type", "interval"},           {"start", figures.start},
                     {"end", figures.end},           {"frames", figures.bus.frames},
                     {"errors", figures.bus.errors}, {"load", rounded(figures.bus.load, 6)},
                     {"ids", std::move(ids)},        {"events", std::move(events)}};
  return line.dump() + "\n";
}

}  // namespace lindec::analysis
