/*
 * Drives a WaveformBuilder through chained calls and compares what it renders with times worked
 * out by hand. Two results are checked: the transition list that finish() returns, turned into
 * pairs by edges(), and the fields() recorded while bytes, headers and frames are added. Calls
 * append at now(), so each expected time is the sum of the phases before it, and finish() moves
 * now() on by its trailing idle. The later tests cover rounding, merging of phases and rejected
 * arguments.
 */
#include "synth/waveform_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include "tests/synth/transition_checks.h"

namespace lindec::synth {
namespace {

using test::Edge;
using test::edges;
using test::isWellFormed;
using Kind = RenderedField::Kind;

// An integer bit time keeps expected edges exact.
constexpr double kBit = 50'000;
// kBit as an integer, so that expected times are computed without floating point.
constexpr int64_t kBitNs = 50'000;
// 19200 baud: a bit time with a repeating fraction.
constexpr double kFractionalBit = 1e9 / 19200;

// (bit index, level) pairs measured from the start bit's fall.
struct BitEdge {
  int bit;
  int level;
};

// changes holds level changes only: 0x00 needs just the fall at bit 0 and the rise at bit 9, or at
// bit 10 when a dominant stop bit holds the line low.
struct ByteCase {
  uint8_t value;
  StopBit stop;
  std::vector<BitEdge> changes;
};

TEST(WaveformBuilderByte, RendersStartDataLsbFirstAndStop) {
  constexpr int kLeadBits = 2;
  constexpr int kTrailBits = 2;
  const ByteCase cases[] = {
      {0x55,
       StopBit::Recessive,
       {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}, {6, 0}, {7, 1}, {8, 0}, {9, 1}}},
      {0x00, StopBit::Recessive, {{0, 0}, {9, 1}}},
      {0xFF, StopBit::Recessive, {{0, 0}, {1, 1}}},
      {0x0F, StopBit::Recessive, {{0, 0}, {1, 1}, {5, 0}, {9, 1}}},
      {0x01, StopBit::Recessive, {{0, 0}, {1, 1}, {2, 0}, {9, 1}}},
      {0xFF, StopBit::Dominant, {{0, 0}, {1, 1}, {9, 0}, {10, 1}}},
      {0x00, StopBit::Dominant, {{0, 0}, {10, 1}}},
  };
  for (const ByteCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte " << int{c.value}
                                    << (c.stop == StopBit::Dominant ? " dominant stop" : ""));
    WaveformBuilder builder(kBit);
    builder.idle(kLeadBits).byte(c.value, c.stop);
    const auto line = builder.finish(kTrailBits);

    std::vector<Edge> expected = {{0, 1}};
    // Shift by the leading idle: the start bit's fall lands at 2 * 50000 = 100000 ns, a rise at
    // bit 9 at 11 * 50000 = 550000 ns.
    for (const BitEdge& e : c.changes)
      expected.emplace_back((kLeadBits + e.bit) * kBitNs, e.level);
    // The closing entry marks the end of the capture, (2 + 10 + 2) * 50000 = 700000 ns, and
    // repeats the recessive level before it.
    expected.emplace_back((kLeadBits + kCharacterBits + kTrailBits) * kBitNs, 1);
    EXPECT_EQ(edges(line), expected);

    // The field covers start bit through stop bit, 100000 to 600000 ns, and leaves out the idle on
    // both sides.
    const RenderedField field{Kind::Byte, kLeadBits * kBitNs, (kLeadBits + kCharacterBits) * kBitNs,
                              c.value, c.stop};
    EXPECT_EQ(builder.fields(), std::vector<RenderedField>{field});
  }
}

// header() puts its argument on the line unchanged, here 0x80, whereas frame() takes a bare
// identifier and adds the parity bits itself.
TEST(WaveformBuilderHeader, RendersBreakSyncAndPidWithTheirFields) {
  WaveformBuilder builder(kBit);
  builder.idle(2).header(0x80);
  const auto line = builder.finish();

  // Break 2..15, delimiter 15..16, sync 16..26, pid 26..36, idle to 38.
  std::vector<Edge> expected = {{0, 1}, {2 * kBitNs, 0}, {15 * kBitNs, 1}};
  // Sync toggles at every bit: even positions fall, odd ones rise, up to its stop bit at 25. The
  // pid's start bit then falls at 26.
  for (int bit = 16; bit <= 25; ++bit)
    expected.emplace_back(bit * kBitNs, bit % 2 == 0 ? 0 : 1);
  // 0x80: start bit and seven zero data bits, then d7 and the stop bit high.
  expected.insert(expected.end(), {{26 * kBitNs, 0}, {34 * kBitNs, 1}, {38 * kBitNs, 1}});
  EXPECT_EQ(edges(line), expected);

  // The sync field ends one bit after it starts, at 17, although its character stays on the line
  // until 26. The pid's field spans all ten bits.
  const std::vector<RenderedField> fields = {
      {Kind::Break, 2 * kBitNs, 15 * kBitNs, 0, StopBit::Recessive},
      {Kind::Sync, 16 * kBitNs, 17 * kBitNs, kSyncValue, StopBit::Recessive},
      {Kind::Byte, 26 * kBitNs, 36 * kBitNs, 0x80, StopBit::Recessive},
  };
  EXPECT_EQ(builder.fields(), fields);
}

// Fractional lengths are kept: 20.5 * 50000 = 1025000 ns ends the break, and three delimiter bits
// of 150000 ns put the sync at 1175000 ns.
TEST(WaveformBuilderHeader, BreakAndDelimiterLengthsAreChosenByTheCaller) {
  WaveformBuilder builder(kBit);
  builder.breakField(20.5, 3).syncField();
  const auto& fields = builder.fields();
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].start, 0);
  EXPECT_EQ(fields[0].end, 1'025'000);
  EXPECT_EQ(fields[1].start, 1'175'000);
}

struct FrameCase {
  const char* name;
  ChecksumModel model;
  FrameSpacing spacing;
  uint8_t checksum;
  std::vector<double> byteStartBits;  // pid, data, checksum
};

// In the spaced case the pid ends at bit 34 and the first gap of 4 puts the data at 38. After that
// each byte takes 10 bits plus 1.5, giving 49.5, 61 and, for the checksum, 72.5.
TEST(WaveformBuilderFrame, SendsProtectedIdDataAndChecksumWithSpacing) {
  const std::vector<uint8_t> data = {0x01, 0x02, 0x03};
  // Break 0..13, delimiter to 14, sync 14..24, pid 24..34.
  const FrameCase cases[] = {
      {"classic, packed", ChecksumModel::Classic, {}, 0xF9, {24, 34, 44, 54, 64}},
      {"enhanced, spaced", ChecksumModel::Enhanced, {4, 1.5}, 0x38, {24, 38, 49.5, 61, 72.5}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    WaveformBuilder builder(kBit);
    builder.frame(0x01, data, c.model, c.spacing);
    const auto& fields = builder.fields();
    ASSERT_EQ(fields.size(), 2 + c.byteStartBits.size());
    // Identifier 0x01 with parity is 0xC1. The classic sum covers data only: 1 + 2 + 3 = 0x06,
    // inverted 0xF9. The enhanced sum adds the pid: 0xC7, inverted 0x38.
    const std::vector<uint8_t> expectedValues = {0xC1, 0x01, 0x02, 0x03, c.checksum};
    for (size_t i = 0; i < c.byteStartBits.size(); ++i) {
      // The first two fields are break and sync, so the pid is at index 2.
      const RenderedField& field = fields[2 + i];
      EXPECT_EQ(field.kind, Kind::Byte);
      EXPECT_EQ(field.value, expectedValues[i]) << "byte " << i;
      EXPECT_EQ(field.start, std::llround(c.byteStartBits[i] * kBit)) << "byte " << i;
    }
  }
}

// 0x40 is the first value that does not fit in six identifier bits. The check must come before the
// break, or now() would have moved.
TEST(WaveformBuilderFrame, RejectsAWideIdentifierBeforeRenderingAnything) {
  WaveformBuilder builder(kBit);
  const std::vector<uint8_t> data = {0x01};
  EXPECT_THROW(builder.frame(0x40, data, ChecksumModel::Classic), std::invalid_argument);
  EXPECT_EQ(builder.now(), 0);
  EXPECT_TRUE(builder.fields().empty());
}

// 0x55 characters back to back put an edge at every bit boundary, so edge
// k must sit at k ideal bit times, rounded, for a million bits.
TEST(WaveformBuilderTiming, FractionalBitTimeDoesNotDriftOverALongCapture) {
  constexpr int64_t kStart = 1'000'000'007;
  constexpr int kBytes = 100'000;
  constexpr int kBits = kBytes * kCharacterBits;
  // Rounding to the nearest nanosecond is off by at most this much. Adding up bits rounded to
  // 52083 ns instead would lose a third of a nanosecond per bit, about 333000 ns by the end.
  constexpr long double kHalfNs = 0.5L;
  WaveformBuilder builder(kFractionalBit, kStart);
  for (int i = 0; i < kBytes; ++i)
    builder.byte(kSyncValue);
  const int64_t bytesEnd = builder.now();
  const auto line = builder.finish();

  const auto ideal = [&](int bits) {
    return static_cast<long double>(kStart) + static_cast<long double>(bits) * (1e9L / 19200);
  };
  // One entry per bit plus the closing one. The list opens with the first start bit, as no idle
  // precedes it. This check also guards the indexing below.
  ASSERT_EQ(line.size(), static_cast<size_t>(kBits) + 1);
  for (int k = 0; k < kBits; ++k) {
    ASSERT_LE(std::fabs(static_cast<long double>(line[k].time) - ideal(k)), kHalfNs)
        << "edge " << k;
  }
  // The end of the last byte is no edge, because its stop bit merges with the trailing idle, so it
  // is checked through now().
  EXPECT_LE(std::fabs(static_cast<long double>(bytesEnd) - ideal(kBits)), kHalfNs);

  // Each byte runs from its own start bit to the next byte's.
  const auto& fields = builder.fields();
  ASSERT_EQ(fields.size(), static_cast<size_t>(kBytes));
  for (int i = 0; i < kBytes; ++i) {
    ASSERT_EQ(fields[i].start, line[i * kCharacterBits].time) << "byte " << i;
    const int64_t next = i + 1 < kBytes ? fields[i + 1].start : bytesEnd;
    ASSERT_EQ(fields[i].end, next) << "byte " << i;
  }
}

TEST(WaveformBuilderTiming, BaudChangeCountsTheNewBitTimeFromNow) {
  WaveformBuilder builder(kBit);
  builder.byte(0xFF);
  builder.setBitTime(kFractionalBit);
  EXPECT_EQ(builder.bitTime(), kFractionalBit);
  builder.byte(0x0F);
  // Second byte: 500000 plus round(k * 52083.33) for k = 1, 5, 9, 12.
  const std::vector<Edge> expected = {{0, 0},       {50'000, 1},  {500'000, 0},  {552'083, 1},
                                      {760'417, 0}, {968'750, 1}, {1'125'000, 1}};
  EXPECT_EQ(edges(builder.finish()), expected);
}

// The position is rounded before the next bits are counted: 100 + 52083.33 gives 52183, plus 1234
// gives 53417, and one bit later 105500. Carrying the fraction along would give 105501.
TEST(WaveformBuilderTiming, LevelForPlacesEdgesAtExactNanoseconds) {
  WaveformBuilder builder(kFractionalBit, 100);
  builder.idle(1).levelFor(0, 1234).byte(0xFF);
  // The byte's start bit continues the dominant phase and is counted from
  // its exact end, 53417.
  EXPECT_EQ(builder.fields().front().start, 53'417);
  const std::vector<Edge> expected = {{100, 1}, {52'183, 0}, {105'500, 1}, {574'250, 1}};
  EXPECT_EQ(edges(builder.finish(0)), expected);
}

struct ShapeCase {
  const char* name;
  double bitTime;
  std::function<void(WaveformBuilder&)> build;
  // Passed to finish(). With 0 the closing entry falls at the end of the last phase and takes its
  // level, which may be dominant.
  double trailingBits;
  std::vector<Edge> expected;
};

// Equal neighbours merge and empty phases vanish, so the list never holds
// a non-change or a repeated time.
TEST(WaveformBuilderFinish, MergesEqualPhasesAndDropsEmptyOnes) {
  // In the sub-nanosecond case a bit is 1 ns long: the dominant phase runs from 1 to 1.4, which
  // rounds back to 1, so it vanishes. The idle after it ends at 2.4, rounded to 2.
  const ShapeCase cases[] = {
      {"nothing rendered", kBit, [](WaveformBuilder&) {}, 0, {{0, 1}}},
      {"only the trailing idle", kBit, [](WaveformBuilder&) {}, 2, {{0, 1}, {2 * kBitNs, 1}}},
      {"recessive after idle",
       kBit,
       [](WaveformBuilder& b) { b.idle(3).level(1, 2).level(0, 1); },
       0,
       {{0, 1}, {5 * kBitNs, 0}, {6 * kBitNs, 0}}},
      {"zero-length dominant",
       kBit,
       [](WaveformBuilder& b) { b.idle(1).level(0, 0).levelFor(0, 0).idle(1); },
       0,
       {{0, 1}, {2 * kBitNs, 1}}},
      {"phase shorter than half a nanosecond",
       1.0,
       [](WaveformBuilder& b) { b.idle(1).level(0, 0.4).idle(1); },
       0,
       {{0, 1}, {2, 1}}},
      {"dominant from the first sample",
       kBit,
       [](WaveformBuilder& b) { b.level(0, 1); },
       1,
       {{0, 0}, {kBitNs, 1}, {2 * kBitNs, 1}}},
      {"nonzero level is recessive",
       kBit,
       [](WaveformBuilder& b) { b.level(0, 1).level(7, 1); },
       0,
       {{0, 0}, {kBitNs, 1}, {2 * kBitNs, 1}}},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    WaveformBuilder builder(c.bitTime);
    c.build(builder);
    EXPECT_EQ(edges(builder.finish(c.trailingBits)), c.expected);
  }
}

TEST(WaveformBuilderFinish, MixedTrafficGivesAWellFormedList) {
  constexpr int64_t kStart = 12'345;
  WaveformBuilder builder(kFractionalBit, kStart);
  const std::vector<uint8_t> data = {0x00, 0xFF, 0x55, 0xAA, 0x3C};
  builder.idle(0.3).frame(0x3C, data, ChecksumModel::Classic, {2.7, 0.1});
  builder.byte(0x00, StopBit::Dominant).levelFor(0, 999).level(1, 0.01);
  builder.setBitTime(1e9 / 10417);
  builder.header(0x11).byte(0xE0, StopBit::Dominant);
  // These windows are absolute times in what is already rendered: the second lies inside the
  // first, and the third has no length at the very start. The next one ends exactly at now().
  builder.glitch(kStart + 50'000, 3'000).glitch(kStart + 51'000, 500).glitch(kStart, 0);
  builder.glitch(builder.now() - 10, 10);
  const int64_t endBefore = builder.now();
  const auto line = builder.finish();
  // now() is read after finish(), so it includes the trailing idle and must match the closing
  // entry.
  EXPECT_TRUE(isWellFormed(line, kStart, builder.now()));
  EXPECT_GT(builder.now(), endBefore);
}

TEST(WaveformBuilderErrors, RejectsBadLengthsAndBitTimes) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Each call gets a fresh builder and must leave now() at 0. For breakField(13, -1) and the
  // negative frame spacing, this means checking every length before the valid break is rendered.
  const std::function<void(WaveformBuilder&)> bad[] = {
      [](WaveformBuilder& b) { b.setBitTime(0); },
      [](WaveformBuilder& b) { b.setBitTime(-kBit); },
      [=](WaveformBuilder& b) { b.setBitTime(kNaN); },
      [=](WaveformBuilder& b) { b.setBitTime(kInf); },
      [](WaveformBuilder& b) { b.idle(-1); },
      [=](WaveformBuilder& b) { b.level(0, kNaN); },
      [](WaveformBuilder& b) { b.levelFor(0, -1); },
      [](WaveformBuilder& b) { b.breakField(13, -1); },
      [](WaveformBuilder& b) {
        b.frame(0x01, {}, ChecksumModel::Classic, {-1, 0});
      },
      [](WaveformBuilder& b) { b.finish(-1); },
  };
  for (size_t i = 0; i < std::size(bad); ++i) {
    WaveformBuilder builder(kBit);
    EXPECT_THROW(bad[i](builder), std::invalid_argument) << "case " << i;
    EXPECT_EQ(builder.now(), 0) << "case " << i;
  }
  EXPECT_THROW(WaveformBuilder{0}, std::invalid_argument);
  // The braces matter: with parentheses this statement would declare a variable named kNaN instead
  // of constructing from it.
  EXPECT_THROW(WaveformBuilder{kNaN}, std::invalid_argument);
}

}  // namespace
}  // namespace lindec::synth
