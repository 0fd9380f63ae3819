#include "cli/frame_view.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "cli/record_output.h"
#include "cli/signal_table.h"
#include "cli/terminal.h"
#include "decoder_access/signal_values.h"
#include "faults/frame_faults.h"
#include "lin/frame_ids.h"
#include "lindec/records.h"
#include "lindec/text_styles.h"
#include "text/escaped.h"

namespace lindec::cli {

namespace {

constexpr size_t kDataColumnWidth = 8 * 3 - 1;  // eight bytes "00 11 .. 77"
constexpr const char* kSignalSeparator = " | ";
constexpr const char* kNoValue = "--";

// The result is a view into the caller's text and must not outlive it. Only spaces are trimmed,
// not tabs or line ends.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

// Null when the layer is not among the results; otherwise the pointer is good only while the
// vector is unchanged.
const host::LayerResult* layerOf(const std::vector<host::LayerResult>& results, uint32_t layer) {
  for (const auto& result : results) {
    if (result.layer == layer) return &result;
  }
  return nullptr;
}

std::string hexByte(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

// Text already wider than the column is left whole, so a long value shifts its line instead of
// losing characters.
void pad(std::string* text, size_t width) {
  if (text->size() < width) text->append(width - text->size(), ' ');
}

constexpr const char* kRemarkHead = "error: ";
constexpr const char* kRemarkSeparator = "; ";

// The LDF frame of the record, from its item (which the decoder resolved at
// the record's configuration) or else from its identifier; kNoFrame.
uint32_t frameIndexOf(const Layer2Record& record, const Layer3Record* item,
                      const ClusterNames& names) {
  if (record.flags & Headerless) return kNoFrame;
  if (item != nullptr && item->frame < names.frames.size()) return item->frame;
  if ((record.flags & (PidError | IdUndefined)) == 0) {
    if (auto found = names.frameById.find(record.id); found != names.frameById.end()) {
      return found->second;
    }
  }
  return kNoFrame;
}

std::string frameNameOf(const Layer2Record& record, uint32_t frame, const ClusterNames& names) {
  if (record.flags & Headerless) return kNoHeaderName;
  return frame < names.frames.size() ? names.frames[frame].name : kNoFrameName;
}

// How far a response that broke off came: its data bytes of the frame's
// length, or, with all of them there, the missing checksum.
std::string incompleteDetail(const Layer2Record& record, uint32_t length) {
  if (length == 0) return std::to_string(record.dataCount) + " bytes, no checksum";
  if (record.dataCount >= length) return "no checksum";
  return std::to_string(record.dataCount) + " of " + std::to_string(length) + " bytes";
}

// The signal text of an item cut before each of `signals` found in order,
// each part trimmed; text before the first signal is a part of its own.
std::vector<std::string> signalParts(std::string_view text,
                                     const std::vector<std::string>& signals) {
  std::vector<size_t> cuts;
  size_t from = 0;
  for (const std::string& signal : signals) {
    const size_t at = text.find(signal + ": ", from);
    if (at == std::string_view::npos) continue;
    cuts.push_back(at);
    from = at + signal.size() + 2;
  }
  std::vector<std::string> parts;
  auto add = [&](std::string_view part) {
    part = trimmed(part);
    if (!part.empty()) parts.emplace_back(part);
  };
  size_t begin = 0;
  for (size_t cut : cuts) {
    add(text.substr(begin, cut - begin));
    begin = cut;
  }
  add(text.substr(begin));
  return parts;
}

std::string joinParts(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += kSignalSeparator;
    joined += part;
  }
  return joined;
}

// Signal parts "NAME: the decoder's text" whose value the host writes
// itself: a signal without an encoding as its raw value, a physical value
// as the signal tables write it. Other parts, and signals the decoder left
// out (--hide-noenc), stay as the decoder wrote them.
void rewriteSignalValues(std::vector<std::string>* parts, const access::ItemSignals& signals) {
  for (std::string& part : *parts) {
    for (const access::SignalValue& value : signals.values) {
      const std::string head = value.name + ": ";
      if (part.compare(0, head.size(), head) != 0) continue;
      if (value.rule == access::SignalValue::Rule::None) {
        part = head + value.raw;
      } else if (value.rule == access::SignalValue::Rule::Physical && value.value) {
        part = head + formatSignalNumber(*value.value);
        if (!value.unit.empty()) part += " " + value.unit;
      }
      break;
    }
  }
}

// What the item adds to the line: its text after the head when the head
// only repeats the frame's name, its whole text otherwise (a diagnostic
// item's service, an event-triggered frame's associated one).
std::string itemText(const std::vector<host::TextSpan>& spans, const std::string& frameName,
                     const FrameViewChoice& choice, const Layer3Record& item) {
  const ClusterNames& names = choice.names;
  std::string head, rest;
  size_t i = 0;
  if (!spans.empty() && spans[0].style == kStyleItemName) head = trimmed(spans[i++].text);
  for (; i < spans.size(); ++i)
    rest += spans[i].text;
  std::vector<std::string> signals;
  if (item.frame < names.frames.size()) signals = names.frames[item.frame].signals;
  // An event-triggered item shows "ET: Associated", then the associated
  // frame's signals.
  if (size_t colon = head.find(": "); colon != std::string::npos) {
    const std::string associated = head.substr(colon + 2);
    for (const LdfFrameNames& frame : names.frames)
      if (frame.name == associated) signals = frame.signals;
  }
  std::vector<std::string> parts = signalParts(rest, signals);
  access::ItemSignals values;
  if (choice.instance && access::itemSignals(choice.instance, item, &values)) {
    rewriteSignalValues(&parts, values);
  }
  std::string text = joinParts(parts);
  if (head.empty() || head == frameName) return text;
  return text.empty() ? head : head + kSignalSeparator + text;
}

}  // namespace

ClusterNames clusterNamesOf(const access::InstanceView& instance) {
  ClusterNames names;
  for (uint32_t frame = 0; frame < instance.frameCount(); ++frame) {
    const char* name = instance.frameName(frame);
    names.frames.push_back(
        {name != nullptr ? name : "", instance.signalNames(frame), instance.frameLength(frame)});
  }
  for (uint8_t id = 0; id <= lin::kMaxFrameId && !names.frames.empty(); ++id) {
    if (uint32_t frame = instance.frameOfId(id); frame < names.frames.size()) {
      names.frameById[id] = frame;
    }
  }
  return names;
}

std::string separateSignals(std::string_view text, const std::vector<std::string>& signals) {
  return joinParts(signalParts(text, signals));
}

std::string faultRemarks(const Layer2Record& record, uint32_t length) {
  using namespace faults;
  const FaultSet found = faultsOf(record);
  std::string remarks;
  for (uint8_t kind = 0; kind < kFaultKindCount; ++kind) {
    if (!hasFault(found, static_cast<FaultKind>(kind))) continue;
    if (!remarks.empty()) remarks += kRemarkSeparator;
    remarks += kRemarkHead;
    remarks += kFaultNames[kind].words;
    if (kind == FaultIncomplete) remarks += ", " + incompleteDetail(record, length);
  }
  return remarks;
}

std::vector<FrameViewLine> frameViewLines(host::Host& host,
                                          const std::vector<host::LayerResult>& results,
                                          const FrameViewChoice& choice) {
  std::vector<FrameViewLine> lines;
  const host::LayerResult* layer2 = layerOf(results, 2);
  const host::LayerResult* layer3 = layerOf(results, 3);
  if (layer2 == nullptr) return lines;
  // The item that starts at each layer-2 record.
  std::map<int32_t, const Layer3Record*> items;
  for (int32_t i = 0; layer3 != nullptr && i < layer3->count(); ++i) {
    const auto* item = static_cast<const Layer3Record*>(layer3->record(i));
    if (item->flags & IdleMarker) continue;
    const int32_t first = firstRecordIndex(*layer2, *item);
    if (first >= 0) items.emplace(first, item);
  }
  for (int32_t i = 0; i < layer2->count(); ++i) {
    if (choice.kept != nullptr && !choice.kept->keeps(2, i)) continue;
    const auto* record = static_cast<const Layer2Record*>(layer2->record(i));
    auto item = items.find(i);
    FrameViewLine& line = lines.emplace_back();
    line.record = record;
    line.index = i;
    line.item = item != items.end() ? item->second : nullptr;
    line.frame = frameIndexOf(*record, line.item, choice.names);
    line.name = frameNameOf(*record, line.frame, choice.names);
    // Without all its bytes, or without a header, a frame has no checksum.
    line.hasChecksum =
        record->dataCount > 0 && (record->flags & (Headerless | Incomplete | PidError)) == 0;
    const uint32_t length =
        line.frame < choice.names.frames.size() ? choice.names.frames[line.frame].length : 0;
    line.remarks = faultRemarks(*record, length);
    // An item that fails with its frame's flags says no more than the
    // remarks do (nor, for a slave-response header no slave answered,
    // more than nothing).
    if (line.item != nullptr &&
        (record->flags == 0 || (line.item->flags & (ItemError | UnusedTraffic)) == 0)) {
      // Texts from the LDF and the bus (an ASCII signal) may hold control
      // characters; escaped, each frame stays one line.
      line.said =
          text::escapeControls(itemText(host.display(3, line.item), line.name, choice, *line.item));
    }
  }
  return lines;
}

void writeFrameView(std::FILE* out, host::Host& host, const std::vector<host::LayerResult>& results,
                    const FrameViewChoice& choice) {
  const std::vector<FrameViewLine> lines = frameViewLines(host, results, choice);
  // The column is as wide as any name the LDF could put there, not only
  // those of the frames that came: the same for every window of a stream.
  size_t nameWidth = std::string_view(kNoHeaderName).size();
  for (const LdfFrameNames& frame : choice.names.frames)
    nameWidth = std::max(nameWidth, frame.name.size());
  for (const FrameViewLine& line : lines)
    nameWidth = std::max(nameWidth, line.name.size());

  std::string text;
  for (const FrameViewLine& line : lines) {
    const Layer2Record& record = *line.record;
    text = formatSeconds(record.startTime) + "  ";
    if (record.flags & Headerless) {
      text += kNoValue;
      text += "  ";
    } else if (record.flags & PidError) {
      text += "?" + hexByte(record.id) + " ";  // the identifier byte as received
    } else {
      text += "0x" + hexByte(record.id);
    }
    text += "  ";
    std::string name = line.name;
    pad(&name, nameWidth);
    text += name + "  ";
    std::string data;
    const uint8_t* bytes = frameData(record);
    for (uint32_t b = 0; b < record.dataCount; ++b) {
      if (b > 0) data += ' ';
      data += hexByte(bytes[b]);
    }
    if (data.empty()) data = kNoValue;
    pad(&data, kDataColumnWidth);
    text += data + "  ";
    text += line.hasChecksum ? "cs " + hexByte(record.checksum) : std::string("cs --");
    if (!line.remarks.empty()) {
      text += "  ";
      if (choice.colour) text += styleColour(kStyleError);
      text += line.remarks;
      if (choice.colour) text += kColourReset;
    }
    if (!line.said.empty()) text += "  " + line.said;
    while (!text.empty() && text.back() == ' ')
      text.pop_back();
    text.push_back('\n');
    if (choice.sink != nullptr) {
      choice.sink->append(text);
    } else {
      std::fwrite(text.data(), 1, text.size(), out);
    }
  }
}

}  // namespace lindec::cli
