// Signal values as an ordinary frame's item shows them: LIN bit packing,
// the rule an encoding type chooses and each rule's rendering and styles.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/signal/layer3_fixture.h"

namespace lindec {
namespace {

// Every table case gets a frame, encoding type and signal of its own within one database, and the
// helper hides the generated names so that expectations don't depend on a case's position in the
// table.
class FormatSignalsTest : public Layer3Test {
 protected:
  // The spans after the frame's name for a frame of `length` bytes holding
  // one signal, shown with `data`.
  Spans shownSignal(uint8_t sizeBits, uint8_t bitOffset, std::vector<EncodingValue> rules,
                    std::vector<uint8_t> data, uint8_t length = 8) {
    // The number keeps the names unique. The fixture finds or adds by name, so a repeated one
    // would append its rules and signal to those of an earlier case. It is also the LIN
    // identifier, so a test's calls must end before 0x3C, where the diagnostic identifiers begin.
    const uint8_t id = nextId_++;
    const std::string name = "F" + std::to_string(id);
    const uint32_t frame = addFrame(name.c_str(), id, length);
    const std::string type = "T" + std::to_string(id);
    const std::string signal = "S" + std::to_string(id);
    addSignal(frame, signal.c_str(), sizeBits, bitOffset, addEncoding(type.c_str(), rules));
    // The record's byte count comes from data, not from length, so a case must supply each byte
    // its signal touches.
    Spans spans = show(item(record(id, data), 0, frame));
    EXPECT_FALSE(spans.empty());
    // EXPECT_FALSE doesn't stop the test, so the guard keeps front and erase off an empty list.
    if (!spans.empty()) {
      EXPECT_EQ(spans.front(), (host::TextSpan{18, name}));
      spans.erase(spans.begin());
    }
    // Drop the signal's name, which every case shares.
    if (!spans.empty() && spans.front().style == 30) {
      const std::string prefix = signal + ": ";
      EXPECT_EQ(spans.front().text.substr(0, prefix.size()), prefix);
      spans.front().text = "S: " + spans.front().text.substr(prefix.size());
    }
    return spans;
  }

  uint8_t nextId_ = 0;
};

const EncodingValue kRaw = physicalRule(0, 0xFFFF, 1, 0, "raw");

TEST_F(FormatSignalsTest, RendersValuesThroughTheirRules) {
  struct Case {
    const char* name;
    uint8_t sizeBits;
    uint8_t bitOffset;
    std::vector<EncodingValue> rules;
    std::vector<uint8_t> data;
    Spans spans;
  };
  // Bits are taken least significant first across bytes: 0x21, 0x43 form 0x4321, and twelve bits
  // from offset 4 give 0x432, or 1074. Physical rules then scale and add the offset: 100 * 0.5 -
  // 20 = 30. BCD prints each byte's high nibble first, with "?" for a nibble above 9, and bits
  // outside the signal are cleared, so 0x98, 0xF7 at twelve bits reads 9807. ASCII drops a NUL and
  // changes the style of what follows. Above 16 bits only the BCD and ASCII kinds apply, so kRaw
  // can't serve 17 bits.
  const Case cases[] = {
      {"OneBit", 1, 0, {kRaw}, {0x01}, {{30, "S: 1.000000 raw "}}},
      {"HighNibble", 4, 4, {kRaw}, {0xA5}, {{30, "S: 10.000000 raw "}}},
      {"SixteenBitsAtByteOne", 16, 8, {kRaw}, {0x00, 0x34, 0x12}, {{30, "S: 4660.000000 raw "}}},
      {"TwelveBitsAtOffsetFour", 12, 4, {kRaw}, {0x21, 0x43}, {{30, "S: 1074.000000 raw "}}},
      {"ThreeBitsAcrossABoundary", 3, 7, {kRaw}, {0x80, 0x03}, {{30, "S: 7.000000 raw "}}},
      {"Physical", 8, 0, {physicalRule(0, 1000, 0.5, -20, "V")}, {100}, {{30, "S: 30.000000 V "}}},
      {"PhysicalRawIsUnsigned",
       16,
       0,
       {physicalRule(0, 0xFFFF, 0.5, 0, "")},
       {0xFF, 0xFF},
       {{30, "S: 32767.500000  "}}},
      {"PhysicalOutOfRange",
       8,
       0,
       {physicalRule(0, 99, 1, 0, "V")},
       {100},
       {{30, "S: No encoding found which can handle a 8-bit value! "}}},
      {"LogicalText",
       2,
       0,
       {logicalRule(1, "on"), logicalRule(2, "off")},
       {0x02},
       {{30, "S: off "}}},
      {"LogicalWithoutText", 2, 0, {logicalRule(3, "")}, {0x03}, {{30, "S: 3 "}}},
      {"FirstFittingRuleWins",
       8,
       0,
       {physicalRule(0, 10, 2, 0, "a"), logicalRule(5, "five")},
       {5},
       {{30, "S: 10.000000 a "}}},
      {"Bcd", 16, 0, {kindRule(BcdValue)}, {0x12, 0x3F}, {{30, "S: 123? (BCD) "}}},
      // A BCD rule first renders every value as BCD, whatever follows it.
      {"BcdHidesLaterRules",
       8,
       0,
       {kindRule(BcdValue), logicalRule(5, "five")},
       {0x05},
       {{30, "S: 05 (BCD) "}}},
      {"BcdOfTwelveBits", 12, 0, {kindRule(BcdValue)}, {0x98, 0xF7}, {{30, "S: 9807 (BCD) "}}},
      {"Ascii",
       32,
       0,
       {kindRule(AsciiValue)},
       {'A', 'B', 0, 'D'},
       {{30, "S: "}, {20, "AB"}, {33, "D"}}},
      {"AsciiAtAnOddOffset",
       16,
       4,
       {kindRule(AsciiValue)},
       {0x10, 0x24, 0x04},
       {{30, "S: "}, {20, "AB"}}},
      {"AsciiLeadingNul", 16, 0, {kindRule(AsciiValue)}, {0, 'Z'}, {{30, "S: "}, {33, "Z"}}},
      {"SignalEndsAtTheFramesLastBit",
       8,
       56,
       {kRaw},
       {0, 0, 0, 0, 0, 0, 0, 0x2A},
       {{30, "S: 42.000000 raw "}}},
      {"OneBitPastTheFrame",
       8,
       57,
       {kRaw},
       {0, 0, 0, 0, 0, 0, 0, 0x2A},
       {{30, "S: Signal broken! "}}},
      {"SeventeenBitsWithoutArrayRules",
       17,
       0,
       {logicalRule(0, "zero"), kRaw},
       {0, 0, 0},
       {{30, "S: No encoding found which can handle a 17-bit value! "}}},
      {"SeventeenBitsAsBcd",
       17,
       0,
       {logicalRule(0, "zero"), kindRule(BcdValue)},
       {0x21, 0x43, 0xFF},
       {{30, "S: 214301 (BCD) "}}},
      {"SizeZeroHasRawZero", 0, 0, {logicalRule(0, "zero")}, {0xFF}, {{30, "S: zero "}}},
      {"SizeZeroBcdHasNoDigits", 0, 0, {kindRule(BcdValue)}, {0xFF}, {{30, "S:  (BCD) "}}},
      {"NoRules", 8, 0, {}, {1}, {{30, "S: No encoding found which can handle a 8-bit value! "}}},
  };
  // Rules are passed in table order, which matters because the first one that fits decides.
  for (const Case& c : cases)
    EXPECT_EQ(shownSignal(c.sizeBits, c.bitOffset, c.rules, c.data), c.spans) << c.name;
}

// Signals in list order; an undefined signal and an entry naming no
// signal give nothing; one without encoding type is reported unless
// hideNoenc is set, and then not even its name appears.
TEST_F(FormatSignalsTest, WritesEverySignalOfTheFrameInOrder) {
  const uint32_t frame = addFrame("Lights", 0x20, 2);
  const uint32_t raw = addEncoding("Raw", {kRaw});
  addSignal(frame, "Low", 8, 0, raw);
  addSignal(frame, "Plain", 4, 8, std::nullopt);
  // Flags of 0 leave out SignalDefined, but addSignal still sets SignalRepresented, so this signal
  // is skipped for being undefined, not for lacking an encoding.
  addSignal(frame, "Unfinished", 4, 8, raw, 0);
  // The entry is appended by hand because addSignal would create the signal it names.
  FrameEntry dangling{};
  dangling.index = 999;
  ASSERT_EQ(appendCopy(&getFrame(db_, frame)->entries, &dangling, 1), 1);
  // High comes after both skipped entries, which proves that they don't end the loop. Its nibble
  // is the upper half of 0x50, hence 5.
  addSignal(frame, "High", 4, 12, raw);
  const Layer3Record shown = item(record(0x20, {0x07, 0x50}), 0, frame);
  EXPECT_EQ(show(shown),
            Spans({{18, "Lights"},
                   {30, "Low: 7.000000 raw Plain: No encoding defined!High: 5.000000 raw "}}));
  // The same item is shown again, so the option alone accounts for the difference.
  decoder_->hideNoenc = 1;
  EXPECT_EQ(show(shown), Spans({{18, "Lights"}, {30, "Low: 7.000000 raw High: 5.000000 raw "}}));
}

}  // namespace
}  // namespace lindec
