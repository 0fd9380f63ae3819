/*
 * Writes the signals of one frame as text, in the order of the frame's entries. Each signal's bits
 * are cut out of the data, its encoding type is searched for a fitting rule, and the rule's kind
 * decides between text, a scaled number, BCD digits and characters. A signal that cannot be
 * decoded gets a message in place of its value, and the walk goes on with the next one.
 */
#include "signal/format_signals.h"

#include "instance/lin_decoder.h"
#include "ldf/database.h"
#include "ldf/database_encoding.h"
#include "ldf/database_lookup.h"
#include "lindec/text_styles.h"
#include "signal/signal_bits.h"
#include "support/host_output.h"

namespace lindec {

namespace {

constexpr uint8_t kBcdDigits = 10;

char bcdDigit(uint8_t nibble) {
  return nibble < kBcdDigits ? static_cast<char>('0' + nibble) : '?';
}

// Each byte gives two digits, high nibble first; 0x4A becomes "4?" because A is no decimal digit.
void writeBcd(ProtoHost* output, const uint8_t* value, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    writeFormatted(output, "%c%c", bcdDigit(value[i] >> 4), bcdDigit(value[i] & 0x0F));
  writeFormatted(output, "%s", " (BCD) ");
}

// The text up to the first NUL in kStyleAsciiText; each NUL within the value bytes
// switches to kStyleAsciiAfterNul for the text after it.
void writeAscii(ProtoHost* output, const uint8_t* value, uint32_t count) {
  setTextStyle(output, kStyleAsciiText);
  uint32_t start = 0;
  // The extra step at i == count closes the last run just as a NUL would, and testing i < count
  // first keeps value[count] unread. For the bytes A, B, NUL, C, step 2 writes AB and switches the
  // style, and step 4 writes C.
  for (uint32_t i = 0; i <= count; ++i) {
    if (i < count && value[i] != 0) continue;
    if (i > start) {
      // The run has no terminator of its own, so the precision bounds it.
      writeFormatted(output, "%.*s", static_cast<int>(i - start),
                     reinterpret_cast<const char*>(value + start));
    }
    if (i < count) setTextStyle(output, kStyleAsciiAfterNul);
    start = i + 1;
  }
  setTextStyle(output, kStyleValue);
}

void writeValue(ProtoHost* output, const EncodingValue& rule, const uint8_t* value,
                uint32_t sizeBits) {
  const uint16_t raw = rawValue(value, sizeBits);
  switch (rule.kind) {
    case LogicalValue:
      if (rule.text[0] != '\0') {
        writeFormatted(output, "%s ", rule.text);
      } else {
        writeFormatted(output, "%hu ", raw);
      }
      return;
    case PhysicalValue:
      // A raw value of 100 with scale 0.5 and offset -40 gives 10, printed as 10.000000 before the
      // unit.
      writeFormatted(output, "%lf %s ",
                     static_cast<double>(raw) * rule.physical.scale + rule.physical.offset,
                     rule.physical.unit);
      return;
    case BcdValue:
      writeBcd(output, value, valueByteCount(sizeBits));
      return;
    case AsciiValue:
      writeAscii(output, value, valueByteCount(sizeBits));
      return;
    default:  // a rule whose statement broke off is never chosen
      return;
  }
}

void writeSignal(ProtoHost* output, const LinDecoder* decoder, const LdfSignal& signal,
                 uint32_t bitOffset, uint32_t availableBits, const uint8_t* data) {
  if ((signal.flags & SignalDefined) == 0) return;
  if ((signal.flags & SignalRepresented) == 0) {
    // The option hides just the signals without an encoding.
    if (decoder->hideNoenc != 0) return;
    setTextStyle(output, kStyleSignalName);
    writeFormatted(output, "%s: No encoding defined!", signal.name);
    return;
  }
  setTextStyle(output, kStyleSignalName);
  writeFormatted(output, "%s: ", signal.name);
  // This must precede the extraction, which would otherwise read beyond the received data. With
  // two bytes, 8 bits at offset 8 just fit (16), while at offset 12 they end at 20 and are broken.
  if (bitOffset + signal.sizeBits > availableBits) {
    writeFormatted(output, "%s", "Signal broken! ");
    return;
  }
  uint8_t value[kMaxValueBytes];
  extractValueBytes(data, bitOffset, signal.sizeBits, value);
  // Values of up to kRawValueBits are matched by number; wider ones have no single number to
  // compare, so the encoding type alone selects their rule.
  const EncodingValue* rule = signal.sizeBits <= kRawValueBits
                                  ? findEncodingValue(decoder->database, signal.encodingType,
                                                      rawValue(value, signal.sizeBits))
                                  : findArrayEncodingValue(decoder->database, signal.encodingType);
  if (rule == nullptr) {
    writeFormatted(output, "No encoding found which can handle a %hhu-bit value! ",
                   signal.sizeBits);
    return;
  }
  writeValue(output, *rule, value, signal.sizeBits);
}

}  // namespace

void formatSignals(ProtoHost* output, const LinDecoder* decoder, const LdfFrame* frame,
                   const uint8_t* data, uint32_t dataCount) {
  setTextStyle(output, kStyleValue);
  const LdfDatabase* database = decoder->database;
  // writeSignal uses the database without a test of its own and relies on this one.
  if (database == nullptr || frame == nullptr) return;
  // The shorter length wins: a frame of 8 bytes with 5 received leaves 40 usable bits.
  const uint32_t usableBytes = frame->length < dataCount ? frame->length : dataCount;
  const uint32_t availableBits = usableBytes * 8;
  for (uint32_t i = 0; i < size(&frame->entries); ++i) {
    const FrameEntry* entry = elementAt<FrameEntry>(&frame->entries, i);
    const LdfSignal* signal = getSignal(database, entry->index);
    if (signal != nullptr)
      writeSignal(output, decoder, *signal, entry->bitOffset, availableBits, data);
  }
}

}  // namespace lindec
