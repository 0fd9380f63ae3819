/*
 * Turns analysis results into JSON, either as a tree or as text written straight into a string. A
 * frame's fields are listed once in frameTimingFields(), and the sink passed to it decides which
 * form comes out, so both forms share key order, rounding and nulls. Everything besides the frames
 * is built as a tree with an empty frames array. The tree path fills that array, while the text
 * path splits the dumped summary there and writes the frames in between. Interval lines for a live
 * analysis are built separately but share the small helpers.
 */
#include "analysis/analysis_json.h"

#include <cmath>

#include "analysis/line_quality_output.h"

namespace lindec::analysis {

namespace {

using Json = nlohmann::ordered_json;

// Halves round away from zero: 1234.5 becomes 1235 and -0.5 becomes -1.
int64_t ns(double value) {
  return static_cast<int64_t>(std::llround(value));
}

// Figures that are no times keep a few decimals: enough for a reader,
// without the float noise.
double rounded(double value, int decimals) {
  // With 3 decimals, -0.0004 scales to -0.4 and rounds to negative zero; adding 0.0 then makes it
  // a plain 0.
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale + 0.0;  // never "-0"
}

std::optional<int64_t> optionalNs(const std::optional<double>& value) {
  return value ? std::optional(ns(*value)) : std::nullopt;
}

Json orNull(const std::optional<int64_t>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Absent figures give null instead of an object. Slots pass withDeviation as false because their
// stddev is unused, and the key is then left out, not written as 0.
Json statsJson(const std::optional<PeriodStats>& stats, bool withDeviation) {
  if (!stats) return nullptr;
  Json out = {{"min", ns(stats->min)}, {"mean", ns(stats->mean)}, {"max", ns(stats->max)}};
  if (withDeviation) out["stddev"] = ns(stats->stddev);
  return out;
}

// An identifier's errors, by kind.
Json errorCounts(const IdentifierStats& id) {
  // All six kinds are written even when zero, so the object has the same keys for each identifier.
  return {{"parity", id.parity},          {"checksum", id.checksum}, {"incomplete", id.incomplete},
          {"no-response", id.noResponse}, {"framing", id.framing},   {"undefined", id.undefined}};
}

Json optionalText(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// The frame-timing object, key by key in schema order, handed to a sink
// that either writes its text or builds its tree: one field list for both.
template <typename Sink>
void frameTimingFields(const FrameTiming& f, Sink& out) {
  // The default index of -1 means there is no layer-2 record and is written as null.
  out.integer("index", f.index >= 0 ? std::optional<int64_t>(f.index) : std::nullopt);
  out.integer("id", f.id);
  out.integer("start", f.start);
  // Rounding is done here and not in the sinks, so the text and the tree receive identical
  // numbers.
  out.real("baud", rounded(f.baud, 2));
  out.real("baudDeviation",
           f.baudDeviation ? std::optional(rounded(*f.baudDeviation, 3)) : std::nullopt);
  out.real("breakBits", rounded(f.breakBits, 3));
  out.real("delimiterBits", rounded(f.delimiterBits, 3));
  out.integer("headerNs", ns(f.headerNs));
  out.integer("responseSpaceNs", optionalNs(f.responseSpaceNs));
  std::vector<int64_t> interBytes;
  interBytes.reserve(f.interByteNs.size());
  for (double space : f.interByteNs)
    interBytes.push_back(ns(space));
  out.integers("interByteNs", interBytes);
  out.integer("responseNs", optionalNs(f.responseNs));
  out.integer("frameNs", optionalNs(f.frameNs));
  out.integer("nominalFrameNs", ns(f.nominalFrameNs));
  out.boolean("headerTooLong", f.headerTooLong);
  out.boolean("frameTooLong", f.frameTooLong);
}

// The object's text as the tree's dump() gives it, written directly: a
// long capture has millions of frames, and building each as a tree of keys
// costs more than the rest of the analysis. Numbers with a fraction go
// through the library's own formatting.
class TextSink {
 public:
  // Appends to whatever the string already holds; the opening brace is also what key() looks for
  // to recognise the first field.
  explicit TextSink(std::string* out) : out_(out) { out_->push_back('{'); }
  // The object is complete only when the sink is destroyed, so the string must not be used as
  // finished JSON while the sink is in scope.
  ~TextSink() { out_->push_back('}'); }
  // A copy would write a second closing brace when destroyed.
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  void integer(const char* key, std::optional<int64_t> value) {
    // The parameter hides the method of the same name, so the call needs this->.
    this->key(key);
    out_->append(value ? std::to_string(*value) : "null");
  }
  void real(const char* key, std::optional<double> value) {
    this->key(key);
    // Goes through the library so that the digits match the tree's dump; std::to_string would give
    // a fixed six decimals.
    out_->append(value ? Json(*value).dump() : "null");
  }
  void integers(const char* key, const std::vector<int64_t>& values) {
    this->key(key);
    out_->push_back('[');
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out_->push_back(',');
      out_->append(std::to_string(values[i]));
    }
    out_->push_back(']');
  }
  void boolean(const char* key, bool value) {
    this->key(key);
    out_->append(value ? "true" : "false");
  }

 private:
  void key(const char* key) {
    // A comma is due unless the object has just been opened. This works because no value written
    // by this class ends in an opening brace: after an index of 3 the last character is 3, so the
    // next key gets its comma. Keys are appended unescaped, so they must not contain quotes or
    // backslashes.
    if (out_->back() != '{') out_->push_back(',');
    out_->push_back('"');
    out_->append(key);
    out_->append("\":");
  }
  std::string* out_;
};

class TreeSink {
 public:
  void integer(const char* key, std::optional<int64_t> value) {
    tree[key] = value ? Json(*value) : Json(nullptr);
  }
  void real(const char* key, std::optional<double> value) {
    tree[key] = value ? Json(*value) : Json(nullptr);
  }
  void integers(const char* key, const std::vector<int64_t>& values) {
    tree[key] = Json::array();
    for (int64_t value : values)
      tree[key].push_back(value);
  }
  void boolean(const char* key, bool value) { tree[key] = value; }

  // ordered_json keeps keys in the order they are added, so the tree follows the order of the
  // calls in frameTimingFields().
  Json tree = Json::object();
};

void appendFrameTiming(std::string* out, const FrameTiming& f) {
  TextSink sink(out);
  frameTimingFields(f, sink);
}

}  // namespace

std::string frameTimingText(const FrameTiming& f) {
  std::string out;
  appendFrameTiming(&out, f);
  return out;
}

Json frameTimingJson(const FrameTiming& f) {
  TreeSink sink;
  frameTimingFields(f, sink);
  // A member of a local object is not moved implicitly on return, so without std::move the tree
  // would be copied.
  return std::move(sink.tree);
}

namespace {

// Everything but the frames, which are left an empty array.
Json summaryJson(const BusAnalysis& a) {
  Json out;
  out["capture"] = {
      {"start", a.bus.start}, {"end", a.bus.end}, {"samplePeriod", a.bus.samplePeriod}};
  Json baud = nullptr;
  // Only baudMean is tested, so baudMin and baudMax must be set whenever it is. Without a mean the
  // whole baud value stays null.
  if (a.bus.baudMean) {
    baud = {{"min", rounded(*a.bus.baudMin, 2)},
            {"mean", rounded(*a.bus.baudMean, 2)},
            {"max", rounded(*a.bus.baudMax, 2)}};
  }
  out["bus"] = {{"frames", a.bus.frames},
                {"errors", a.bus.errors},
                {"load", rounded(a.bus.load, 6)},
                {"baud", baud}};
  // Added at this point to fix the key's place between bus and ids; analysisJsonAroundFrames()
  // searches for exactly this empty array.
  out["frames"] = Json::array();

  Json ids = Json::array();
  for (const IdentifierStats& id : a.ids) {
    // A braced list whose elements are all pairs starting with a string becomes an object, not an
    // array.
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
    Json e = {{"type", eventName(event.type).json}, {"start", event.start}};
    // A go-to-sleep event marks a frame and has no length of its own, so the key is absent.
    if (event.type != BusEvent::Type::GoToSleep) e["lengthNs"] = ns(event.lengthNs);
    // Wake-ups always carry this key; it is null when no header came before the next wake-up or
    // the end of the capture.
    if (event.type == BusEvent::Type::WakeUp) {
      e["firstHeaderDelayNs"] = orNull(optionalNs(event.firstHeaderDelayNs));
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
  // Without line figures the key is missing altogether, not null.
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
      // An absent frame or command is kept as null, so each entry has the same three keys.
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
  // The reference holds only while no key is added to out: ordered_json stores its members in a
  // vector, which may move them when it grows.
  Json& frames = out["frames"];
  for (const FrameTiming& frame : a.frames)
    frames.push_back(frameTimingJson(frame));
  return out;
}

std::pair<std::string, std::string> analysisJsonAroundFrames(const BusAnalysis& a) {
  // The summary with an empty frames array, split where the frames go.
  std::string summary = summaryJson(a).dump();
  // The match cannot fall earlier, because the bus object's own frames key is followed by a
  // number. The literal is 11 characters long, so adding 10 stops between the brackets: the head
  // ends with the opening one and the tail starts with the closing one.
  constexpr std::string_view kEmptyFrames = "\"frames\":[]";
  const size_t at = summary.find(kEmptyFrames) + kEmptyFrames.size() - 1;
  return {summary.substr(0, at), summary.substr(at)};
}

void appendAnalysisJson(std::string* out, const BusAnalysis& a) {
  const auto [head, tail] = analysisJsonAroundFrames(a);
  out->append(head);
  // With no frames, head and tail join up to the plain summary with its empty array.
  for (size_t i = 0; i < a.frames.size(); ++i) {
    if (i > 0) out->push_back(',');
    appendFrameTiming(out, a.frames[i]);
  }
  out->append(tail);
}

std::string intervalJsonLine(const IntervalFigures& figures) {
  Json ids = Json::array();
  for (const IdentifierStats& id : figures.ids) {
    // An identifier without an entry in the map gets a null lastPeriodNs.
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
  // Types are listed by hand, so each key appears even when its count is zero. The enum value
  // indexes the counts, and a new event type has to be added here too.
  for (BusEvent::Type type :
       {BusEvent::Type::WakeUp, BusEvent::Type::Sleep, BusEvent::Type::GoToSleep}) {
    events[eventName(type).json] = figures.events[static_cast<size_t>(type)];
  }
  const Json line = {{"type", "interval"},           {"start", figures.start},
                     {"end", figures.end},           {"frames", figures.bus.frames},
                     {"errors", figures.bus.errors}, {"load", rounded(figures.bus.load, 6)},
                     {"ids", std::move(ids)},        {"events", std::move(events)}};
  // dump() without an indent writes no line breaks and escapes those inside strings, so the
  // newline added here is the only one.
  return line.dump() + "\n";
}

}  // namespace lindec::analysis
