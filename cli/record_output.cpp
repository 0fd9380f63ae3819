#include "cli/record_output.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstring>
#include <functional>
#include <string_view>

#include "cli/displayed_batch.h"
#include "cli/json.h"
#include "cli/output_buffer.h"
#include "cli/signal_table.h"
#include "cli/terminal.h"
#include "decoder_access/signal_values.h"
#include "faults/frame_faults.h"
#include "lindec/records.h"
#include "lindec/text_styles.h"
#include "parallel/ordered_tasks.h"
#include "text/escaped.h"

namespace lindec::cli {

namespace {

using host::LayerResult;

void appendField(std::string* out, std::string_view name, int64_t value) {
  *out += ",\"";
  *out += name;
  *out += "\":";
  appendNumber(out, value);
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
  *out += ",\"errors\":[";
  const auto names = faults::faultNames(faults::faultsOf(r));
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out->push_back(',');
    appendJsonString(out, names[i]);
  }
  out->push_back(']');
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
                  std::string_view label, const access::InstanceView& instance,
                  int64_t layer2Base) {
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
    index += layer2Base;
    for (uint32_t i = 0; i < r.recordCount; ++i) {
      if (i > 0) out->push_back(',');
      appendNumber(out, index + i);
    }
  }
  *out += "],\"label\":";
  appendJsonString(out, label);
  // The frame's signal values as the signal tables give them; null for
  // items that carry none.
  *out += ",\"signals\":";
  access::ItemSignals signals;
  if (access::itemSignals(instance, r, &signals)) {
    appendSignalsJson(out, signals.values);
  } else {
    *out += "null";
  }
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

}  // namespace

int64_t recordStart(const LayerResult& result, int32_t index) {
  int64_t start = 0;
  std::memcpy(&start, result.record(index), sizeof start);  // every record starts with it
  return start;
}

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

void appendSeconds(std::string* out, int64_t ns) {
  constexpr uint64_t kNsPerSecond = 1000000000;
  const uint64_t magnitude = ns < 0 ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  if (ns < 0) out->push_back('-');
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, magnitude / kNsPerSecond).ptr;
  out->append(digits, static_cast<size_t>(end - digits));
  char fraction[10] = {'.', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
  uint64_t rest = magnitude % kNsPerSecond;
  for (int k = 9; k >= 1 && rest != 0; --k, rest /= 10)
    fraction[k] = static_cast<char>('0' + rest % 10);
  out->append(fraction, sizeof fraction);
}

std::string formatSeconds(int64_t ns) {
  std::string text;
  appendSeconds(&text, ns);
  return text;
}

namespace {

// Records formatted per task: enough that handing a run to a thread costs
// little, few enough that the tasks ahead hold little memory.
constexpr size_t kRecordsPerTask = 2048;
constexpr size_t kTasksAheadPerThread = 2;

// One run of records on its way out: their displays, then their text.
struct WriterSlot {
  DisplayedBatch shown;
  std::string text;
};

// Writes `tasks` runs of records in order: show(task, batch) calls the
// plug-in's display functions on the calling thread, one record after
// another; format(task, batch, text) formats the run on any of the choice's
// threads. False when the choice's stop answered true and the writing
// stopped early.
bool writeInOrder(std::FILE* out, size_t tasks, const OutputChoice& choice,
                  const std::function<void(size_t, DisplayedBatch*)>& show,
                  const std::function<void(size_t, const DisplayedBatch&, std::string*)>& format) {
  return parallel::runPipeline<WriterSlot>(
      tasks, choice.threads, kTasksAheadPerThread * std::max(1u, choice.threads),
      [&](size_t task, WriterSlot& slot) {
        slot.shown.clear();
        show(task, &slot.shown);
      },
      [&](size_t task, WriterSlot& slot, unsigned) {
        slot.text.clear();
        format(task, slot.shown, &slot.text);
      },
      [&](size_t, WriterSlot& slot) {
        if (choice.sink != nullptr) {
          choice.sink->append(slot.text);
        } else {
          std::fwrite(slot.text.data(), 1, slot.text.size(), out);
        }
        return !choice.stop || !choice.stop();
      });
}

struct TextLine {
  int64_t start;
  uint32_t layer;
  int32_t index;
  const LayerResult* result;
};

bool startsInOrder(const LayerResult& result) {
  for (int32_t i = 1; i < result.count(); ++i) {
    if (recordStart(result, i) < recordStart(result, i - 1)) return false;
  }
  return true;
}

bool lineBefore(const TextLine& a, const TextLine& b) {
  return a.start != b.start ? a.start < b.start : a.layer > b.layer;
}

// The chosen layers' kept lines in time order, higher layer first at equal
// starts, each layer's own records in their order: a stable sort of the
// layers' runs one after another. Runs whose records start in order (all of
// ours) are merged, which needs no list of every line.
std::vector<TextLine> textLines(const std::vector<LayerResult>& results,
                                const OutputChoice& choice) {
  std::vector<const LayerResult*> chosen;
  bool ordered = true;
  size_t total = 0;
  for (const auto& result : results) {
    if (!choice.layers.count(result.layer)) continue;
    chosen.push_back(&result);
    ordered = ordered && startsInOrder(result);
    total += static_cast<size_t>(result.count());
  }
  std::vector<TextLine> lines;
  lines.reserve(total);
  auto kept = [&](const LayerResult& result, int32_t i) {
    return choice.kept == nullptr || choice.kept->keeps(result.layer, i);
  };
  if (!ordered) {
    for (const LayerResult* result : chosen) {
      for (int32_t i = 0; i < result->count(); ++i)
        if (kept(*result, i)) lines.push_back({recordStart(*result, i), result->layer, i, result});
    }
    std::stable_sort(lines.begin(), lines.end(), lineBefore);
    return lines;
  }
  // Where two lines tie the earlier run wins, as in the stable sort.
  std::vector<int32_t> next(chosen.size(), 0);
  for (;;) {
    size_t best = chosen.size();
    TextLine bestLine{};
    for (size_t k = 0; k < chosen.size(); ++k) {
      while (next[k] < chosen[k]->count() && !kept(*chosen[k], next[k]))
        ++next[k];
      if (next[k] >= chosen[k]->count()) continue;
      const TextLine line{recordStart(*chosen[k], next[k]), chosen[k]->layer, next[k], chosen[k]};
      if (best == chosen.size() || lineBefore(line, bestLine)) {
        best = k;
        bestLine = line;
      }
    }
    if (best == chosen.size()) return lines;
    ++next[best];
    lines.push_back(bestLine);
  }
}

}  // namespace

void writeText(std::FILE* out, host::Host& host, const std::vector<LayerResult>& results,
               const OutputChoice& choice) {
  const std::vector<TextLine> lines = textLines(results, choice);
  host::TextSink sink;
  const size_t tasks = (lines.size() + kRecordsPerTask - 1) / kRecordsPerTask;
  auto show = [&](size_t task, DisplayedBatch* shown) {
    const size_t end = std::min(lines.size(), (task + 1) * kRecordsPerTask);
    for (size_t i = task * kRecordsPerTask; i < end; ++i) {
      // Pieces, not spans: the signals of an item are written in one style,
      // and each one's piece begins with that style's setting.
      shown->add(host, lines[i].layer, lines[i].result->record(lines[i].index), lines[i].layer == 3,
                 DisplayedBatch::Runs::Pieces, &sink);
    }
  };
  auto format = [&](size_t task, const DisplayedBatch& shown, std::string* text) {
    const size_t first = task * kRecordsPerTask;
    const size_t end = std::min(lines.size(), first + kRecordsPerTask);
    for (size_t i = first; i < end; ++i) {
      const TextLine& line = lines[i];
      const size_t k = i - first;
      const size_t lineStart = text->size();
      appendSeconds(text, line.start);
      *text += "  L";
      appendNumber(text, line.layer);
      *text += "  #";
      appendNumber(text, line.index + choice.indexBase[line.layer]);
      *text += "  ";
      // Texts from the LDF and the bus may hold control characters;
      // escaped, each record stays one line.
      if (!shown.label(k).empty()) {
        *text += '[';
        text::appendEscapedControls(text, shown.label(k));
        *text += "] ";
      }
      shown.forEachSpan(k, [&](const DisplayedBatch::Span& span) {
        // Each signal of an item starts in the signal-name style; on a line
        // for people it also starts a new word ("Bit4: No encoding defined!"
        // ends in none).
        if (span.style == kStyleSignalName && !span.text.empty() && span.text.front() != ' ' &&
            text->size() > lineStart && text->back() != ' ') {
          *text += ' ';
        }
        std::string_view colour = choice.colour ? styleColour(span.style) : "";
        *text += colour;
        text::appendEscapedControls(text, span.text);
        if (!colour.empty()) *text += kColourReset;
      });
      text->push_back('\n');
    }
  };
  writeInOrder(out, tasks, choice, show, format);
}

void writeJsonPreamble(std::FILE* out, const host::Host& host,
                       const std::vector<OptionReport>& options) {
  OutputBuffer buffer(out);
  std::string& line = *buffer.text();
  for (const auto& option : options) {
    line += "{\"type\":\"option\",\"descriptor\":";
    appendJsonString(&line, option.descriptor);
    line += ",\"value\":";
    line += option.valueJson;
    line += ",\"source\":";
    appendJsonString(&line, option.source);
    line += '}';
    buffer.endLine();
  }
  for (const auto& text : host.log()) {
    line += "{\"type\":\"log\",\"text\":";
    appendJsonString(&line, text);
    line += '}';
    buffer.endLine();
  }
}

void writeJsonRecords(std::FILE* out, host::Host& host, const std::vector<LayerResult>& results,
                      const OutputChoice& choice) {
  OutputChoice every = choice;
  every.kept = nullptr;  // JSON Lines keeps every record, idle markers too
  const std::vector<TextLine> lines = textLines(results, every);
  const LayerResult* layer2 = resultOfLayer(results, 2);
  host::TextSink sink;
  const size_t tasks = (lines.size() + kRecordsPerTask - 1) / kRecordsPerTask;
  auto show = [&](size_t task, DisplayedBatch* shown) {
    const size_t end = std::min(lines.size(), (task + 1) * kRecordsPerTask);
    for (size_t i = task * kRecordsPerTask; i < end; ++i) {
      shown->add(host, lines[i].layer, lines[i].result->record(lines[i].index), lines[i].layer == 3,
                 DisplayedBatch::Runs::Spans, &sink);
    }
  };
  auto format = [&](size_t task, const DisplayedBatch& shown, std::string* line) {
    const size_t first = task * kRecordsPerTask;
    const size_t end = std::min(lines.size(), first + kRecordsPerTask);
    for (size_t i = first; i < end; ++i) {
      const TextLine& entry = lines[i];
      const void* record = entry.result->record(entry.index);
      const size_t k = i - first;
      *line += "{\"type\":\"record\",\"layer\":";
      appendNumber(line, entry.layer);
      *line += ",\"index\":";
      appendNumber(line, entry.index + choice.indexBase[entry.layer]);
      switch (entry.layer) {
        case 1:
          appendLayer1(line, *static_cast<const Layer1Record*>(record));
          break;
        case 2: {
          appendLayer2(line, *static_cast<const Layer2Record*>(record), choice.instance);
          const size_t at = static_cast<size_t>(entry.index);
          if (choice.layer2Timing != nullptr && at < choice.layer2Timing->size() &&
              !(*choice.layer2Timing)[at].empty()) {
            *line += ",\"timing\":";
            *line += (*choice.layer2Timing)[at];
          }
          break;
        }
        case 3:
          appendLayer3(line, *static_cast<const Layer3Record*>(record), layer2, shown.label(k),
                       choice.instance, choice.indexBase[2]);
          break;
        default:
          break;
      }
      *line += ",\"display\":";
      appendJsonString(line, shown.plain(k));
      *line += ",\"spans\":[";
      bool firstSpan = true;
      shown.forEachSpan(k, [&](const DisplayedBatch::Span& span) {
        if (!firstSpan) line->push_back(',');
        firstSpan = false;
        line->push_back('[');
        appendNumber(line, span.style);
        line->push_back(',');
        appendJsonString(line, span.text);
        line->push_back(']');
      });
      *line += "]}\n";
    }
  };
  writeInOrder(out, tasks, choice, show, format);
}

void writeJsonLayerLines(std::FILE* out, const std::vector<std::pair<uint32_t, int64_t>>& layers) {
  std::string line;
  for (const auto& [layer, result] : layers) {
    line += "{\"type\":\"layer\",\"layer\":";
    appendNumber(&line, layer);
    line += ",\"result\":";
    appendNumber(&line, result);
    line += "}\n";
  }
  std::fwrite(line.data(), 1, line.size(), out);
}

void writeJsonLines(std::FILE* out, host::Host& host, const std::vector<OptionReport>& options,
                    const std::vector<LayerResult>& results, const OutputChoice& choice) {
  writeJsonPreamble(out, host, options);
  writeJsonRecords(out, host, results, choice);
  std::vector<std::pair<uint32_t, int64_t>> layers;
  for (const auto& result : results)
    layers.emplace_back(result.layer, result.result);
  writeJsonLayerLines(out, layers);
}

}  // namespace lindec::cli
