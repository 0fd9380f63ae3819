/*
 * Turns a loaded LDF database into one JSON text. The entry point writes the load status, the log
 * and the cluster-wide values, then walks the node, signal, frame and encoding type lists, calling
 * one builder for each record. The builders read the database through its accessor functions and
 * replace the indexes that link records by names, or by null where there is no name. Small helpers
 * keep this uniform: one maps enumeration values to text, one builds arrays and one reads typed
 * list elements.
 */
#include "cli/database_json.h"

#include "cli/json.h"

namespace lindec::cli {

namespace {

// These tables are indexed by the enumeration's numeric value, so their order has to follow the
// enumerators. A new enumerator needs its name at the same position.
constexpr const char* kNodeStates[] = {"NamedOnly", "Defined", "Logical"};
constexpr const char* kFrameKinds[] = {"None", "Unconditional", "Sporadic", "EventTriggered",
                                       "Diagnostic"};
constexpr const char* kChecksumModels[] = {"None", "ChecksumClassic", "ChecksumEnhanced"};
constexpr const char* kEncodingKinds[] = {"None", "LogicalValue", "PhysicalValue", "BcdValue",
                                          "AsciiValue"};

template <size_t N>
Json enumName(const char* const (&names)[N], unsigned value) {
  // N is the table's own length, so a value past its end, such as 3 for the three node states,
  // gives "Unknown" instead of reading outside the table.
  return value < N ? names[value] : "Unknown";
}

// Every text from the file goes in through jsonText, so that its bytes stay
// faithful whatever the file's encoding.
Json nameOrNull(const char* name) {
  return name ? jsonText(name) : Json(nullptr);
}

template <typename Each>
Json array(uint32_t count, Each each) {
  // Starting from an explicit array makes an empty list come out as `[]`; a default Json value
  // would be null.
  Json list = Json::array();
  for (uint32_t i = 0; i < count; ++i)
    list.push_back(each(i));
  return list;
}

template <typename T>
const T& element(const RecordArray& list, uint32_t index) {
  // The list does not carry its element type here: T must be the type the list was filled with,
  // and the index must be below its size, because the result is dereferenced unchecked.
  return *elementAt<T>(&list, index);
}

Json version(LinVersion v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor);
}

Json nodeJson(const LdfDatabase& db, uint32_t index) {
  // The accessor's result is dereferenced at once, so the index must be a valid node number. The
  // caller derives it from the list's size.
  const LdfNode& node = *getNode(&db, index);
  const bool logical = node.state == Logical;
  Json json;
  json["index"] = index;
  json["name"] = jsonText(node.name);
  json["state"] = enumName(kNodeStates, node.state);
  json["protocolVersion"] = version(node.protocolVersion);
  json["initialNad"] = node.initialNad;
  json["nadAssignments"] = array(size(&node.nadAssignments), [&](uint32_t i) {
    const auto& a = element<NadAssignment>(node.nadAssignments, i);
    return Json{{"nad", a.nad}, {"from", a.from}, {"until", a.until}};
  });
  json["supplierId"] = node.supplierId;
  json["functionId"] = node.functionId;
  json["variant"] = node.variant;
  json["responseErrorSignal"] = nameOrNull(
      node.responseErrorSignal == kNoSignal ? nullptr : signalName(&db, node.responseErrorSignal));
  json["configurableFrames"] = array(size(&node.configurableFrames), [&](uint32_t i) {
    const auto& c = element<ConfigurableFrame>(node.configurableFrames, i);
    return Json{{"frame", nameOrNull(frameName(&db, c.frameIndex))}, {"messageId", c.messageId}};
  });
  // Only a node in the Logical state has its compositeNode field looked up; for the other states
  // the output is null.
  json["compositeNode"] = logical ? nameOrNull(nodeName(&db, node.compositeNode)) : Json(nullptr);
  return json;
}

Json signalJson(const LdfDatabase& db, uint32_t index) {
  const LdfSignal& signal = *getSignal(&db, index);
  Json json;
  json["name"] = jsonText(signal.name);
  json["flags"] = signal.flags;
  json["sizeBits"] = signal.sizeBits;
  json["isByteArray"] = static_cast<bool>(signal.isByteArray);
  json["publisher"] = nameOrNull(nodeName(&db, signal.publisher));
  json["subscribers"] = array(size(&signal.subscribers), [&](uint32_t i) {
    return nameOrNull(nodeName(&db, element<uint32_t>(signal.subscribers, i)));
  });
  // The encodingType index is used only when the SignalRepresented flag is set, so a signal
  // without an encoding gives null.
  json["encodingType"] = (signal.flags & SignalRepresented)
                             ? nameOrNull(encodingTypeName(&db, signal.encodingType))
                             : Json(nullptr);
  return json;
}

Json frameJson(const LdfDatabase& db, uint32_t index) {
  const LdfFrame& frame = *getFrame(&db, index);
  const bool eventTriggered = frame.kind == EventTriggered;
  Json json;
  json["name"] = jsonText(frame.name);
  json["defined"] = static_cast<bool>(frame.defined);
  json["kind"] = enumName(kFrameKinds, frame.kind);
  json["checksumModel"] = enumName(kChecksumModels, frame.checksumModel);
  json["length"] = frame.length;
  json["publisher"] = nameOrNull(nodeName(&db, frame.publisher));
  json["idAssignments"] = array(size(&frame.idAssignments), [&](uint32_t i) {
    const auto& a = element<FrameIdAssignment>(frame.idAssignments, i);
    return Json{{"id", a.id}, {"from", a.from}, {"until", a.until}};
  });
  json["entries"] = array(size(&frame.entries), [&](uint32_t i) {
    const auto& e = element<FrameEntry>(frame.entries, i);
    // An entry's index has two meanings: in an event-triggered frame it refers to another frame,
    // otherwise to a signal. Only signals get a bit offset.
    if (eventTriggered) return Json{{"frame", nameOrNull(frameName(&db, e.index))}};
    return Json{{"signal", nameOrNull(signalName(&db, e.index))}, {"bitOffset", e.bitOffset}};
  });
  return json;
}

Json encodingValueJson(const EncodingValue& value) {
  Json json;
  json["kind"] = enumName(kEncodingKinds, value.kind);
  // A logical value is a single number, kept in minValue, so it is written as `value`. The
  // physical fields are read for physical values only, and the other kinds give nothing but their
  // kind.
  if (value.kind == LogicalValue) {
    json["value"] = value.minValue;
    json["text"] = jsonText(value.text);
  } else if (value.kind == PhysicalValue) {
    json["min"] = value.minValue;
    json["max"] = value.physical.maxValue;
    json["scale"] = value.physical.scale;
    json["offset"] = value.physical.offset;
    json["unit"] = jsonText(value.physical.unit);
  }
  return json;
}

Json encodingTypeJson(const LdfDatabase& db, uint32_t index) {
  const LdfEncodingType& type = *getEncodingType(&db, index);
  Json json;
  json["name"] = jsonText(type.name);
  json["defined"] = static_cast<bool>(type.defined);
  json["values"] = array(size(&type.values), [&](uint32_t i) {
    return encodingValueJson(element<EncodingValue>(type.values, i));
  });
  return json;
}

}  // namespace

std::string databaseJson(const LdfDatabase& db, ReaderStatus status,
                         const std::vector<std::string>& log) {
  Json json;
  json["status"] = readerStatusName(status);
  json["log"] =
      array(static_cast<uint32_t>(log.size()), [&](uint32_t i) { return jsonText(log[i]); });
  json["protocolVersion"] = version(db.protocolVersion);
  json["languageVersion"] = version(db.languageVersion);
  json["speedKbps"] = db.speedKbps;
  json["channelName"] = jsonText(db.channelName);
  json["master"] = Json{{"name", jsonText(db.masterName)},
                        {"timeBase", db.masterTimeBase},
                        {"jitter", db.masterJitter}};
  json["nodes"] =
      array(size(&db.nodes), [&](uint32_t i) { return nodeJson(db, i + kFirstSlaveNode); });
  json["signals"] = array(size(&db.signals), [&](uint32_t i) { return signalJson(db, i); });
  json["frames"] = array(size(&db.frames), [&](uint32_t i) { return frameJson(db, i); });
  json["encodingTypes"] =
      array(size(&db.encodingTypes), [&](uint32_t i) { return encodingTypeJson(db, i); });
  return dumpJson(json);
}

}  // namespace lindec::cli
