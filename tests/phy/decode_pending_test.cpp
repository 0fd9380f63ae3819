// Byte sampling at 5/8 of each bit window on a grid anchored at the start
// bit: values, stop-bit and undefined-bit errors, and record times.
#include <gtest/gtest.h>

#include <vector>

#include "tests/phy/layer1_harness.h"

namespace lindec {
namespace {

using synth::kDominant;
using synth::kRecessive;
using synth::StopBit;
using synth::WaveformBuilder;

constexpr double kBit = 50000;
constexpr int64_t kBitNs = 50000;

// A header at kBit, then whatever `body` renders; returns the data-byte
// records after the header's identifier byte.
template <typename Body>
std::vector<Layer1Record> bytesAfterHeader(Body body, int64_t* firstByteStart = nullptr) {
  WaveformBuilder wave(kBit);
  wave.idle(5).header(0x50).idle(1);
  if (firstByteStart) *firstByteStart = wave.now();
  body(wave);
  Layer1Harness layer1;
  auto out = layer1.run(wave.finish(10));
  EXPECT_GE(out.records.size(), 3u);
  if (out.records.size() < 3) return {};
  return {out.records.begin() + 3, out.records.end()};
}

TEST(DecodePending, ExtremeBytesSampleCleanly) {
  int64_t start = 0;
  auto records =
      bytesAfterHeader([](WaveformBuilder& w) { w.byte(0x00).byte(0xFF).byte(0x00); }, &start);
  ASSERT_EQ(records.size(), 3u);
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].value, i == 1 ? 0xFF : 0x00);
    EXPECT_EQ(records[i].flags, 0u);
    EXPECT_EQ(records[i].startTime, start + static_cast<int64_t>(i) * 10 * kBitNs);
    EXPECT_EQ(records[i].endTime, records[i].startTime + 10 * kBitNs);
  }
}

// A dominant stop bit ends the byte at its window; the dominant phase that
// goes on beyond it does not start a new byte.
TEST(DecodePending, DominantStopBitEndsTheByteAtItsWindow) {
  int64_t start = 0;
  auto records = bytesAfterHeader(
      [](WaveformBuilder& w) { w.byte(0x00, StopBit::Dominant).level(kDominant, 3).idle(4); },
      &start);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].flags, StopBitError);
  EXPECT_EQ(records[0].value, 0x00);
  EXPECT_EQ(records[0].endTime, start + 10 * kBitNs);
}

TEST(DecodePending, UndefinedStopBitSetsBothFlags) {
  int64_t start = 0;
  auto records = bytesAfterHeader(
      [](WaveformBuilder& w) {
        w.level(kDominant, 1).level(kRecessive, 8).levelFor(kRecessive, kBitNs * 5 / 8);
        w.byte(0x33);
      },
      &start);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].value, 0xFF);
  EXPECT_EQ(records[0].flags, StopBitError | UndefinedBitValue);
  EXPECT_EQ(records[0].endTime, start + 10 * kBitNs);
}

// An edge inside the window of data bit 0: after 5/8 the bit keeps the level
// before the edge, after 1/2 up to 5/8 it is undefined (and counts as 0),
// at or before 1/2 it takes the level after.
struct EdgeCase {
  bool falling;    // recessive -> dominant inside the window, else the reverse
  int64_t offset;  // from the window start
  uint8_t value;
  uint32_t flags;
};

class EdgeInWindow : public testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeInWindow, DecidesByWhereItFalls) {
  const EdgeCase& c = GetParam();
  auto records = bytesAfterHeader([&](WaveformBuilder& w) {
    if (c.falling) {
      // start bit, bit 0 recessive until the edge, dominant through bit 1
      w.level(kDominant, 1).levelFor(kRecessive, c.offset);
      w.levelFor(kDominant, 2 * kBitNs - c.offset).level(kRecessive, 7);
    } else {
      // the start bit reaches into bit 0 up to the edge
      w.levelFor(kDominant, kBitNs + c.offset).level(kRecessive, 10 - 1 - c.offset / kBit);
    }
    w.idle(2);
  });
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].value, c.value);
  EXPECT_EQ(records[0].flags, c.flags);
}

constexpr int64_t kFiveEighths = kBitNs * 5 / 8;
constexpr int64_t kHalf = kBitNs / 2;

INSTANTIATE_TEST_SUITE_P(Offsets, EdgeInWindow,
                         testing::Values(EdgeCase{true, kFiveEighths + 1, 0xFD, 0},
                                         EdgeCase{true, kFiveEighths, 0xFC, UndefinedBitValue},
                                         EdgeCase{true, kHalf + 1, 0xFC, UndefinedBitValue},
                                         EdgeCase{true, kHalf, 0xFC, 0},
                                         EdgeCase{false, kFiveEighths + 1, 0xFE, 0},
                                         EdgeCase{false, kFiveEighths, 0xFE, UndefinedBitValue},
                                         EdgeCase{false, kHalf + 1, 0xFE, UndefinedBitValue},
                                         EdgeCase{false, kHalf, 0xFF, 0}));

// A byte spans ten bit times whatever its stop bit's real length.
TEST(DecodePending, ByteEndsTenBitTimesAfterItsStart) {
  auto records = bytesAfterHeader([](WaveformBuilder& w) {
    w.byte(0x81).idle(6).byte(0x7E);
    w.level(kDominant, 1).level(kRecessive, 8).level(kRecessive, 0.7);  // stop bit cut short
    w.byte(0x11);
  });
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].value, 0x81);
  EXPECT_EQ(records[1].value, 0x7E);
  EXPECT_EQ(records[2].value, 0xFF);
  EXPECT_EQ(records[2].flags, 0u);
  EXPECT_EQ(records[3].value, 0x11);
  for (const auto& r : records)
    EXPECT_EQ(r.endTime - r.startTime, 10 * kBitNs);
}

// A pulse that ends before half a bit, with the next falling edge inside
// the same window, never reaches a sample point: it is not a start bit and
// yields no record; the next pulse starts the byte.
TEST(DecodePending, ShortPulseThatReachesNoSamplePointIsDropped) {
  int64_t start = 0;
  auto records = bytesAfterHeader(
      [](WaveformBuilder& w) { w.level(kDominant, 0.4).level(kRecessive, 0.3).byte(0x5A); },
      &start);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].value, 0x5A);
  EXPECT_EQ(records[0].flags, 0u);
  EXPECT_EQ(records[0].startTime, start + 35000);
}

}  // namespace
}  // namespace lindec
