// Where the command reads signals and encoding rules out of the plug-in's
// own LDF database, with the plug-in's own rule for a signal's bits.
#include "decoder_access/signal_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "decoder_access/frame_lookup.h"
#include "decoder_access/ldf_database.h"
#include "faults/frame_faults.h"
#include "ldf/database_encoding.h"
#include "protocol/frame_id.h"
#include "signal/signal_bits.h"

namespace lindec::access {

namespace {

using faults::kItemFaults;

// A nibble below this is a decimal digit; 0xA to 0xF are not.
constexpr uint8_t kBcdDigits = 10;

// Two lowercase digits for each byte, high nibble first: the bytes 0x0A 0xF0 give "0af0".
std::string hexBytes(const uint8_t* bytes, uint32_t count) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint32_t i = 0; i < count; ++i) {
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

constexpr int kMaxDecimals = 15;  // beyond them a double has no digits left

// The digits after the decimal point of `number` written in the fewest
// that read back as it.
int decimalsOf(double number) {
  char text[400];  // a fixed-point double's longest text
  const auto written = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed);
  if (written.ec != std::errc()) return kMaxDecimals;
  const std::string_view digits(text, written.ptr);
  // For 0.25 the text is "0.25": four characters with the point at index 1, so 4 - 1 - 1 = 2
  // decimals. A whole number is written without a point and has none.
  const size_t point = digits.find('.');
  if (point == std::string_view::npos) return 0;
  const int count = static_cast<int>(digits.size() - point - 1);
  return count < kMaxDecimals ? count : kMaxDecimals;
}

// `physical` at the resolution of an encoding of `scale` and `offset`.
double atResolution(double physical, double scale, double offset) {
  // The finer of the two decides. A scale of 0.5 with an offset of 0.25 needs two decimals, so the
  // unit is 100 and 0.75 keeps both its digits.
  const int decimals = std::max(decimalsOf(scale), decimalsOf(offset));
  const double unit = std::pow(10.0, decimals);
  const double rounded = std::round(physical * unit) / unit;
  // Multiplying a very large value by the unit can overflow to infinity although the value itself
  // is finite; the unrounded value is kept then.
  return std::isfinite(rounded) ? rounded : physical;
}

// Fills in what the chosen rule says about the value bytes. The name and the raw value are already
// set by addSignals, and `value` stays empty where a rule yields no number, so callers must test
// it.
void applyRule(const EncodingValue& rule, const uint8_t* value, uint32_t sizeBits,
               SignalValue* out) {
  const uint16_t raw = rawValue(value, sizeBits);
  const uint32_t count = valueByteCount(sizeBits);
  switch (rule.kind) {
    case LogicalValue:
      out->rule = SignalValue::Rule::Logical;
      out->value = raw;
      out->text = rule.text;
      return;
    case PhysicalValue: {
      out->rule = SignalValue::Rule::Physical;
      // With a scale of 0.5 and an offset of -40, the raw value 200 gives 200 * 0.5 - 40 = 60.
      const double physical = static_cast<double>(raw) * rule.physical.scale + rule.physical.offset;
      // JSON and the tables have no infinity: an overflowing scale gives no value.
      if (std::isfinite(physical)) {
        out->value = atResolution(physical, rule.physical.scale, rule.physical.offset);
      }
      out->unit = rule.physical.unit;
      return;
    }
    case BcdValue: {
      out->rule = SignalValue::Rule::Bcd;
      double number = 0;
      bool digits = true;
      // Value byte 0 holds the leading digits: 0x12 0x34 gives the text "1234" and the number
      // 1234. For 0x1A the text is "1?", and the sum, which took in the bad nibble, is dropped
      // because `digits` turned false.
      for (uint32_t i = 0; i < count; ++i) {
        for (uint8_t nibble :
             {static_cast<uint8_t>(value[i] >> 4), static_cast<uint8_t>(value[i] & 0x0F)}) {
          digits = digits && nibble < kBcdDigits;
          out->text.push_back(nibble < kBcdDigits ? static_cast<char>('0' + nibble) : '?');
          number = number * 10 + nibble;
        }
      }
      if (digits) out->value = number;
      return;
    }
    case AsciiValue: {
      out->rule = SignalValue::Rule::Ascii;
      // The trailing NULs are cut first, so that the loop below turns just the inner ones into
      // blanks: 'A', 0, 'B', 0 ends at 3 and gives "A B". Bytes that are all zero give an empty
      // text, for which shownSignalValue falls back to the raw value.
      uint32_t end = count;
      while (end > 0 && value[end - 1] == 0)
        --end;
      for (uint32_t i = 0; i < end; ++i)
        out->text.push_back(value[i] == 0 ? ' ' : static_cast<char>(value[i]));
      return;
    }
    default:  // a rule whose statement broke off is never chosen
      return;
  }
}

void addSignals(const LdfDatabase* database, const LdfFrame& frame, const uint8_t* data,
                uint32_t dataCount, ItemSignals* out) {
  // The shorter of the defined and the received length is the limit. With a length of 8 and 4
  // bytes received, 32 bits are usable: a signal of 8 bits at offset 24 is kept, while one at
  // offset 28 would end at bit 36 and is left out.
  const uint32_t usableBytes = frame.length < dataCount ? frame.length : dataCount;
  for (uint32_t i = 0; i < size(&frame.entries); ++i) {
    const FrameEntry* entry = elementAt<FrameEntry>(&frame.entries, i);
    const LdfSignal* signal = getSignal(database, entry->index);
    if (signal == nullptr || (signal->flags & SignalDefined) == 0) continue;
    if (entry->bitOffset + signal->sizeBits > usableBytes * 8) continue;
    uint8_t value[kMaxValueBytes];
    // Must follow the range check above, which keeps the signal's bits within the bytes received.
    extractValueBytes(data, entry->bitOffset, signal->sizeBits, value);
    SignalValue v;
    v.name = signal->name;
    const bool short16 = signal->sizeBits <= kRawValueBits;
    v.rawIsNumber = short16;
    v.raw = short16 ? std::to_string(rawValue(value, signal->sizeBits))
                    : hexBytes(value, valueByteCount(signal->sizeBits));
    if ((signal->flags & SignalRepresented) != 0) {
      // A short signal's rule depends on its raw value as well as its encoding type; a byte
      // array's depends on the encoding type alone. When no rule is found, v keeps Rule::None and
      // its raw value.
      const EncodingValue* rule = short16 ? findEncodingValue(database, signal->encodingType,
                                                              rawValue(value, signal->sizeBits))
                                          : findArrayEncodingValue(database, signal->encodingType);
      if (rule != nullptr) applyRule(*rule, value, signal->sizeBits, &v);
    }
    out->values.push_back(std::move(v));
  }
}

}  // namespace

// Settles which frame's layout applies to the bytes, then lets addSignals read them. Just the
// first layer-2 record of the item is used.
bool itemSignals(const InstanceView& view, const Layer3Record& item, ItemSignals* out) {
  *out = ItemSignals{};
  const LdfDatabase* database = view.database();
  if (database == nullptr || item.flags == IdleMarker || (item.flags & UnusedTraffic) != 0 ||
      item.frame == kNoFrame || item.records == nullptr || item.recordCount == 0) {
    return false;
  }
  const Layer2Record& record = item.records[0];
  const LdfFrame* frame = getFrame(database, item.frame);
  if (frame == nullptr) return false;
  const uint8_t* data = frameData(record);
  // Filled in before the frame kind is checked, so a later false return leaves these three set.
  // The contents of *out count only when the result is true.
  out->startTime = record.startTime;
  out->id = record.id;
  out->error = (item.flags & kItemFaults) != 0;
  if (frame->kind == EventTriggered) {
    // An empty slot: nobody had news, so there are no signals.
    if (record.dataCount == 0 || data == nullptr) {
      // No node identified itself, so the slot goes by the event-triggered frame's own name.
      out->frame = frame->name;
      return true;
    }
    // The first data byte carries the protected identifier of the frame that answered.
    frame = frameByIdAt(database, data[0] & kFrameIdMask, record.configGeneration);
    if (frame == nullptr) return false;
  } else if (frame->kind != Unconditional && frame->kind != Sporadic) {
    return false;
  }
  // For an answered event-triggered slot, `frame` is by now the associated frame, so its name and
  // its layout are used. The data still starts with the identifier byte, and bit offsets count
  // from there.
  out->frame = frame->name;
  if (data != nullptr) addSignals(database, *frame, data, record.dataCount, out);
  return true;
}

std::string formatSignalNumber(double value) {
  // The shortest text of a double takes at most 24 characters, as in "-2.2250738585072014e-308",
  // so the conversion cannot run out of room and its error code is not read.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// A physical value whose scaling overflowed has neither number nor text, so it passes the first
// branch and is shown as its raw value.
std::string shownSignalValue(const SignalValue& value) {
  if (value.rule == SignalValue::Rule::Physical && value.value) {
    std::string shown = formatSignalNumber(*value.value);
    if (!value.unit.empty()) shown += " " + value.unit;
    return shown;
  }
  if (value.rule == SignalValue::Rule::None || value.text.empty()) return value.raw;
  return value.text;
}

}  // namespace lindec::access
