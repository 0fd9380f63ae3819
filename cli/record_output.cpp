#include "cli/record_output.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <string_view>

#include "cli/json.h"
#include "cli/terminal.h"
#include "lindec/records.h"
#include "lindec/text_styles.h"

namespace lindec::cli {

namespace {

using host::LayerResult;

using host::TextSpan;

std::string plainText(const std::vector<TextSpan>& spans) {
  std::string text;
  for (const auto& span : spans)
    text += span.text;
  return text;
}

void appendNumber(std::string* out, int64_t value) {
  *out += std::to_string(value);
}

void appendField(std::string* out, const char* name, int64_t value) {
  *out += ",\"";
  *out += name;
  *out += "\":";
  appendNumber(out, value);
}

void appendSpans(std::string* out, const std::vector<TextSpan>& spans) {
  *out += ",\"display\":";
  appendJsonString(out, plainText(spans));
  *out += ",\"spans\":[";
  for (size_t i = 0; i < spans.size(); ++i) {
    if (i > 0) out->push_back(',');
    out->push_back('[');
    appendNumber(out, spans[i].style);
    out->push_back(',');
    appendJsonString(out, spans[i].text);
    out->push_back(']');
  }
  out->push_back(']');
}

const LayerResult* resultOfLayer(const std::vector<LayerResult>& results, uint32_t layer) {
  for (const auto& result : results) {
    if (result.layer == layer) return &result;
  }
  return nullptr;
}

void appendLayer1(std::string* out, const Layer1Record& r) {
  appendField(out, "start", r.startTime);
  appendField(out, "end", r.endTime);
  appendField(out, "kind", r.kind);
  appendField(out, "flags", r.flags);
  appendField(out, "value", r.value);
}

// `instance` holds the text table `r.text` indexes; for a plug-in of
// unknown layout it is empty and the text is null.
void appendLayer2(std::string* out, const Layer2Record& r, const access::InstanceView& instance) {
  appendField(out, "start", r.startTime);
  appendField(out, "end", r.endTime);
  appendField(out, "configGeneration", r.configGeneration);
  appendField(out, "flags", r.flags);
  appendField(out, "diagClass", r.diagClass);
  appendField(out, "id", r.id);
  appendField(out, "dataCount", r.dataCount);
  *out += ",\"data\":[";
  const uint8_t* data = frameData(r);
  for (uint32_t i = 0; i < r.dataCount && data != nullptr; ++i) {
    if (i > 0) out->push_back(',');
    appendNumber(out, data[i]);
  }
  out->push_back(']');
  appendField(out, "checksum", r.checksum);
  const char* text = instance.text(r.text);
  *out += ",\"text\":";
  if (text != nullptr) {
    appendJsonString(out, text);
  } else {
    *out += "null";
  }
}

// A JSON string of the name, or null when there is none.
void appendName(std::string* out, const char* field, const char* name) {
  *out += ",\"";
  *out += field;
  *out += "\":";
  if (name != nullptr) {
    appendJsonString(out, name);
  } else {
    *out += "null";
  }
}

// `layer2` is the input the layer-3 run read, so the item's records can be
// given as their indexes there. `instance` names the item's frame and node
// (empty for a plug-in of unknown layout).
void appendLayer3(std::string* out, const Layer3Record& r, const LayerResult* layer2,
                  const std::string& label, const access::InstanceView& instance) {
  appendField(out, "start", r.startTime);
  appendField(out, "flags", r.flags);
  appendField(out, "errorFrame", r.errorFrame);
  const bool named = r.flags != IdleMarker;
  appendName(out, "frame", named ? instance.frameName(r.frame) : nullptr);
  appendName(out, "node", named ? instance.slaveNodeName(r.node) : nullptr);
  *out += ",\"records\":[";
  if (layer2 != nullptr && r.records != nullptr) {
    auto base = reinterpret_cast<const char*>(layer2->record(0));
    auto first = reinterpret_cast<const char*>(r.records);
    int64_t index =
        base != nullptr ? (first - base) / static_cast<int64_t>(sizeof(Layer2Record)) : 0;
    for (uint32_t i = 0; i < r.recordCount; ++i) {
      if (i > 0) out->push_back(',');
      appendNumber(out, index + i);
    }
  }
  *out += "],\"label\":";
  appendJsonString(out, label);
}

std::string layerValue(const host::RegisteredOption& option) {
  const void* storage = option.storage;
  switch (host::optionKind(option.typeCode)) {
    case host::optionKind(OptionFilePath):
    case host::optionKind(OptionText):
      return jsonString(static_cast<const char*>(storage));
    case host::optionKind(OptionInt32):
      return std::to_string(*static_cast<const int32_t*>(storage));
    case host::optionKind(OptionInt64):
      return std::to_string(*static_cast<const int64_t*>(storage));
    case host::optionKind(OptionChoice): {
      // The stored index names one of the descriptor's comma-separated choices.
      std::string_view names = option.descriptor;
      unsigned index = *static_cast<const uint8_t*>(storage);
      for (unsigned i = 0; i < index && names.find(',') != std::string_view::npos; ++i) {
        names.remove_prefix(names.find(',') + 1);
      }
      return jsonString(names.substr(0, names.find(',')));
    }
    default:
      return "null";
  }
}

int64_t recordStart(const LayerResult& result, int32_t index) {
  int64_t start = 0;
  std::memcpy(&start, result.record(index), sizeof start);  // every record starts with it
  return start;
}

}  // namespace

std::vector<OptionReport> reportOptions(const host::Options& options,
                                        const std::set<std::string>& fromSampleResolution,
                                        const std::string& channel) {
  std::vector<OptionReport> reports;
  for (const auto& option : options.registered()) {
    OptionReport report;
    report.descriptor = option.descriptor;
    bool isChannel = host::optionKind(option.typeCode) == host::optionKind(OptionChannel);
    if (isChannel || option.storage == nullptr) {
      report.valueJson = isChannel ? jsonString(channel) : "null";
    } else {
      report.valueJson = layerValue(option);
    }
    if (fromSampleResolution.count(option.descriptor)) {
      report.source = "sample resolution";
    } else {
      report.source = option.userValue ? "user" : "default";
    }
    reports.push_back(std::move(report));
  }
  return reports;
}

std::string formatSeconds(int64_t ns) {
  constexpr uint64_t kNsPerSecond = 1000000000;
  uint64_t magnitude = ns < 0 ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  char text[32];
  std::snprintf(text, sizeof text, "%s%" PRIu64 ".%09" PRIu64, ns < 0 ? "-" : "",
                magnitude / kNsPerSecond, magnitude % kNsPerSecond);
  return text;
}

void writeText(std::FILE* out, host::Host& host, const std::vector<LayerResult>& results,
               const OutputChoice& choice) {
  struct Line {
    int64_t start;
    uint32_t layer;
    int32_t index;
    const LayerResult* result;
  };
  std::vector<Line> lines;
  for (const auto& result : results) {
    if (!choice.layers.count(result.layer)) continue;
    for (int32_t i = 0; i < result.count(); ++i) {
      if (choice.kept != nullptr && !choice.kept->keeps(result.layer, i)) continue;
      lines.push_back({recordStart(result, i), result.layer, i, &result});
    }
  }
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    return a.start != b.start ? a.start < b.start : a.layer > b.layer;
  });
  std::string text;
  for (const Line& line : lines) {
    text.clear();
    text += formatSeconds(line.start);
    text += "  L" + std::to_string(line.layer) + "  #" + std::to_string(line.index) + "  ";
    if (line.layer == 3) {
      std::string label = host.label(3, line.result->record(line.index));
      if (!label.empty()) text += "[" + label + "] ";
    }
    // Pieces, not spans: the signals of an item are written in one style,
    // and each one's piece begins with that style's setting.
    for (const auto& span : host.displayPieces(line.layer, line.result->record(line.index))) {
      // Each signal of an item starts in the signal-name style; on a line
      // for people it also starts a new word ("Bit4: No encoding defined!"
      // ends in none).
      if (span.style == kStyleSignalName && !span.text.empty() && span.text.front() != ' ' &&
          !text.empty() && text.back() != ' ') {
        text += ' ';
      }
      std::string_view colour = choice.colour ? styleColour(span.style) : "";
      text += colour;
      text += span.text;
      if (!colour.empty()) text += kColourReset;
    }
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), out);
  }
}

void writeJsonLines(std::FILE* out, host::Host& host, const std::vector<OptionReport>& options,
                    const std::vector<LayerResult>& results, const OutputChoice& choice) {
  std::string line;
  auto emit = [&] {
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), out);
    line.clear();
  };
  for (const auto& option : options) {
    line = "{\"type\":\"option\",\"descriptor\":" + jsonString(option.descriptor) +
           ",\"value\":" + option.valueJson + ",\"source\":" + jsonString(option.source) + "}";
    emit();
  }
  for (const auto& text : host.log()) {
    line = "{\"type\":\"log\",\"text\":" + jsonString(text) + "}";
    emit();
  }
  for (const auto& result : results) {
    line = "{\"type\":\"layer\",\"layer\":" + std::to_string(result.layer) +
           ",\"result\":" + std::to_string(result.result) + "}";
    emit();
    if (!choice.layers.count(result.layer)) continue;
    const LayerResult* layer2 = resultOfLayer(results, 2);
    for (int32_t i = 0; i < result.count(); ++i) {
      const void* record = result.record(i);
      line = "{\"type\":\"record\",\"layer\":" + std::to_string(result.layer) +
             ",\"index\":" + std::to_string(i);
      switch (result.layer) {
        case 1:
          appendLayer1(&line, *static_cast<const Layer1Record*>(record));
          break;
        case 2:
          appendLayer2(&line, *static_cast<const Layer2Record*>(record), choice.instance);
          if (choice.layer2Timing != nullptr &&
              static_cast<size_t>(i) < choice.layer2Timing->size() &&
              !(*choice.layer2Timing)[static_cast<size_t>(i)].empty()) {
            line += ",\"timing\":" + (*choice.layer2Timing)[static_cast<size_t>(i)];
          }
          break;
        case 3:
          appendLayer3(&line, *static_cast<const Layer3Record*>(record), layer2,
                       host.label(3, record), choice.instance);
          break;
        default:
          break;
      }
      appendSpans(&line, host.display(result.layer, record));
      line.push_back('}');
      emit();
    }
  }
}

}  // namespace lindec::cli
