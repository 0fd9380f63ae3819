#include "cli/database_json.h"

#include <cstdio>

#include "cli/json.h"

namespace lindec::cli {

namespace {

constexpr const char* kNodeStates[] = {"NamedOnly", "Defined", "Logical"};
constexpr const char* kFrameKinds[] = {"None", "Unconditional", "Sporadic", "EventTriggered",
                                       "Diagnostic"};
constexpr const char* kChecksumModels[] = {"None", "ChecksumClassic", "ChecksumEnhanced"};
constexpr const char* kEncodingKinds[] = {"None", "LogicalValue", "PhysicalValue", "BcdValue",
                                          "AsciiValue"};

template <size_t N>
std::string enumName(const char* const (&names)[N], unsigned value) {
  return jsonString(value < N ? names[value] : "Unknown");
}

// Builds one JSON object key by key, in the order they are added.
class Object {
 public:
  Object& field(const char* key, const std::string& json) {
    text_ += text_.size() > 1 ? ",\"" : "\"";
    text_ += key;
    text_ += "\":";
    text_ += json;
    return *this;
  }
  Object& text(const char* key, const char* value) { return field(key, jsonString(value)); }
  Object& number(const char* key, double value) { return field(key, numberJson(value)); }
  std::string done() { return text_ + "}"; }

  static std::string numberJson(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
  }

 private:
  std::string text_ = "{";
};

template <typename Each>
std::string array(uint32_t count, Each each) {
  std::string text = "[";
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    text += each(i);
  }
  return text + "]";
}

template <typename T>
const T& element(const RecordArray& list, uint32_t index) {
  return *elementAt<T>(&list, index);
}

std::string version(LinVersion v) {
  return jsonString(std::to_string(v.major) + "." + std::to_string(v.minor));
}

std::string nameOrNull(const char* name) {
  return name ? jsonString(name) : "null";
}

std::string nodeJson(const LdfDatabase& db, uint32_t index) {
  const LdfNode& node = *getNode(&db, index);
  const bool logical = node.state == Logical;
  return Object()
      .number("index", index)
      .text("name", node.name)
      .field("state", enumName(kNodeStates, node.state))
      .field("protocolVersion", version(node.protocolVersion))
      .number("initialNad", node.initialNad)
      .field("nadAssignments", array(size(&node.nadAssignments),
                                     [&](uint32_t i) {
                                       const auto& a =
                                           element<NadAssignment>(node.nadAssignments, i);
                                       return Object()
                                           .number("nad", a.nad)
                                           .number("from", a.from)
                                           .number("until", a.until)
                                           .done();
                                     }))
      .number("supplierId", node.supplierId)
      .number("functionId", node.functionId)
      .number("variant", node.variant)
      .field("responseErrorSignal", nameOrNull(node.responseErrorSignal == kNoSignal
                                                   ? nullptr
                                                   : signalName(&db, node.responseErrorSignal)))
      .field("configurableFrames",
             array(size(&node.configurableFrames),
                   [&](uint32_t i) {
                     const auto& c = element<ConfigurableFrame>(node.configurableFrames, i);
                     return Object()
                         .field("frame", nameOrNull(frameName(&db, c.frameIndex)))
                         .number("messageId", c.messageId)
                         .done();
                   }))
      .field("compositeNode", logical ? nameOrNull(nodeName(&db, node.compositeNode)) : "null")
      .done();
}

std::string signalJson(const LdfDatabase& db, uint32_t index) {
  const LdfSignal& signal = *getSignal(&db, index);
  return Object()
      .text("name", signal.name)
      .number("flags", signal.flags)
      .number("sizeBits", signal.sizeBits)
      .field("isByteArray", signal.isByteArray ? "true" : "false")
      .field("publisher", nameOrNull(nodeName(&db, signal.publisher)))
      .field("subscribers",
             array(size(&signal.subscribers),
                   [&](uint32_t i) {
                     return nameOrNull(nodeName(&db, element<uint32_t>(signal.subscribers, i)));
                   }))
      .field("encodingType", (signal.flags & SignalRepresented)
                                 ? nameOrNull(encodingTypeName(&db, signal.encodingType))
                                 : "null")
      .done();
}

std::string frameJson(const LdfDatabase& db, uint32_t index) {
  const LdfFrame& frame = *getFrame(&db, index);
  const bool eventTriggered = frame.kind == EventTriggered;
  return Object()
      .text("name", frame.name)
      .field("defined", frame.defined ? "true" : "false")
      .field("kind", enumName(kFrameKinds, frame.kind))
      .field("checksumModel", enumName(kChecksumModels, frame.checksumModel))
      .number("length", frame.length)
      .field("publisher", nameOrNull(nodeName(&db, frame.publisher)))
      .field("idAssignments", array(size(&frame.idAssignments),
                                    [&](uint32_t i) {
                                      const auto& a =
                                          element<FrameIdAssignment>(frame.idAssignments, i);
                                      return Object()
                                          .number("id", a.id)
                                          .number("from", a.from)
                                          .number("until", a.until)
                                          .done();
                                    }))
      .field("entries",
             array(size(&frame.entries),
                   [&](uint32_t i) {
                     const auto& e = element<FrameEntry>(frame.entries, i);
                     if (eventTriggered) {
                       return Object().field("frame", nameOrNull(frameName(&db, e.index))).done();
                     }
                     return Object()
                         .field("signal", nameOrNull(signalName(&db, e.index)))
                         .number("bitOffset", e.bitOffset)
                         .done();
                   }))
      .done();
}

std::string encodingValueJson(const EncodingValue& value) {
  Object object;
  object.field("kind", enumName(kEncodingKinds, value.kind));
  if (value.kind == LogicalValue) {
    object.number("value", value.minValue).text("text", value.text);
  } else if (value.kind == PhysicalValue) {
    object.number("min", value.minValue)
        .number("max", value.physical.maxValue)
        .number("scale", value.physical.scale)
        .number("offset", value.physical.offset)
        .text("unit", value.physical.unit);
  }
  return object.done();
}

std::string encodingTypeJson(const LdfDatabase& db, uint32_t index) {
  const LdfEncodingType& type = *getEncodingType(&db, index);
  return Object()
      .text("name", type.name)
      .field("defined", type.defined ? "true" : "false")
      .field("values", array(size(&type.values),
                             [&](uint32_t i) {
                               return encodingValueJson(element<EncodingValue>(type.values, i));
                             }))
      .done();
}

}  // namespace

std::string databaseJson(const LdfDatabase& db, ReaderStatus status,
                         const std::vector<std::string>& log) {
  return Object()
      .text("status", readerStatusName(status))
      .field("log", array(static_cast<uint32_t>(log.size()),
                          [&](uint32_t i) { return jsonString(log[i]); }))
      .field("protocolVersion", version(db.protocolVersion))
      .field("languageVersion", version(db.languageVersion))
      .number("speedKbps", db.speedKbps)
      .text("channelName", db.channelName)
      .field("master", Object()
                           .text("name", db.masterName)
                           .number("timeBase", db.masterTimeBase)
                           .number("jitter", db.masterJitter)
                           .done())
      .field("nodes",
             array(size(&db.nodes), [&](uint32_t i) { return nodeJson(db, i + kFirstSlaveNode); }))
      .field("signals", array(size(&db.signals), [&](uint32_t i) { return signalJson(db, i); }))
      .field("frames", array(size(&db.frames), [&](uint32_t i) { return frameJson(db, i); }))
      .field("encodingTypes",
             array(size(&db.encodingTypes), [&](uint32_t i) { return encodingTypeJson(db, i); }))
      .done();
}

}  // namespace lindec::cli
