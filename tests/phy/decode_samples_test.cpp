// Edge tracking, break and sync detection, the bit time, output room and
// cancellation of the layer-1 run.
#include "phy/decode_samples.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/phy/layer1_harness.h"

namespace lindec {
namespace {

using synth::ChecksumModel;
using synth::kDominant;
using synth::kRecessive;
using synth::WaveformBuilder;

constexpr double kBit = 50000;  // 20 kbaud, an exact number of nanoseconds
constexpr int64_t kBitNs = 50000;
const std::vector<uint8_t> kData = {0x01, 0x80, 0x3C, 0xA5};

TEST(DecodeSamples, CleanFrameGivesBreakSyncAndEveryByteInTimeOrder) {
  WaveformBuilder wave(kBit);
  wave.idle(5).frame(0x10, kData, ChecksumModel::Enhanced).idle(7);
  wave.frame(0x3C, kData, ChecksumModel::Classic);
  auto transitions = wave.finish();
  Layer1Harness layer1;
  auto out = layer1.run(transitions);
  EXPECT_EQ(out.result, static_cast<int32_t>(wave.fields().size()));
  EXPECT_EQ(out.records, expectedRecords(wave));
}

TEST(DecodeSamples, SyncRecordSpansOnlyTheStartBit) {
  WaveformBuilder wave(kBit);
  wave.idle(3).breakField(13, 2).syncField().byte(0x42);
  Layer1Harness layer1;
  auto out = layer1.run(wave.finish());
  ASSERT_EQ(kindsOf(out.records), (std::vector<uint32_t>{KindBreak, KindSync, KindData}));
  EXPECT_EQ(out.records[1].endTime - out.records[1].startTime, kBitNs);
  EXPECT_EQ(out.records[0].endTime - out.records[0].startTime, 13 * kBitNs);
}

TEST(DecodeSamples, CaptureThatIsAllDominantYieldsNothing) {
  Layer1Harness layer1;
  auto out = layer1.run({{0, kDominant}, {1000000, kDominant}});
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(layer1.run(std::vector<host::Transition>{}).result, 0);
}

TEST(DecodeSamples, BreakAlreadyDominantAtCaptureStartIsNeverSeen) {
  WaveformBuilder wave(kBit);
  wave.breakField().syncField().byte(0x42);
  auto transitions = wave.finish();
  ASSERT_EQ(transitions.front().level, kDominant);  // the capture starts inside the break
  Layer1Harness layer1;
  EXPECT_EQ(layer1.run(transitions).result, 0);
}

struct BreakCase {
  double breakBits;
  bool accepted;
};

class BreakThreshold : public testing::TestWithParam<BreakCase> {};

// The break must be longer than 11 bit times as the sync field measures them.
TEST_P(BreakThreshold, DecidesOnElevenMeasuredBitTimes) {
  WaveformBuilder wave(kBit);
  wave.idle(5).breakField(GetParam().breakBits).syncField().byte(0x42);
  Layer1Harness layer1;
  auto out = layer1.run(wave.finish());
  EXPECT_EQ(countKind(out.records, KindBreak), GetParam().accepted ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Breaks, BreakThreshold,
                         testing::Values(BreakCase{10, false}, BreakCase{11, false},
                                         BreakCase{11 + 1.0 / kBit, true}, BreakCase{12, true},
                                         BreakCase{30, true}));

// A recessive glitch inside the break: at or below the spike threshold it
// merges the two halves, above it splits the break into two short pulses.
struct SpikeCase {
  const char* maxSpikeTime;  // nullptr: the default, 12800
  int64_t width;
  bool headerFound;
};

class SpikeBeforeFirstHeader : public testing::TestWithParam<SpikeCase> {};

TEST_P(SpikeBeforeFirstHeader, IsFilteredByMaxSpikeTime) {
  WaveformBuilder wave(kBit);
  wave.idle(5);
  int64_t breakStart = wave.now();
  wave.breakField().syncField().byte(0x42);
  wave.glitch(breakStart + 6 * kBitNs, GetParam().width);
  Layer1Harness layer1;
  if (GetParam().maxSpikeTime) layer1.setOption("<maxSpikeTime>", GetParam().maxSpikeTime);
  auto out = layer1.run(wave.finish());
  EXPECT_EQ(countKind(out.records, KindBreak), GetParam().headerFound ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Widths, SpikeBeforeFirstHeader,
                         testing::Values(SpikeCase{nullptr, 12800, true},
                                         SpikeCase{nullptr, 12801, false},
                                         SpikeCase{"20000", 20000, true},
                                         SpikeCase{"5000", 12800, false}));

// After a header the threshold is 1/32 bit (1562 ns at 50 us).
TEST(DecodeSamples, AfterAHeaderSpikesAreOneThirtySecondOfABit) {
  for (auto [width, secondHeader] : {std::pair{1562, true}, std::pair{1563, false}}) {
    WaveformBuilder wave(kBit);
    wave.idle(5).frame(0x10, kData, ChecksumModel::Enhanced).idle(5);
    int64_t breakStart = wave.now();
    wave.frame(0x11, kData, ChecksumModel::Enhanced);
    wave.glitch(breakStart + 6 * kBitNs, width);
    Layer1Harness layer1;
    auto out = layer1.run(wave.finish());
    EXPECT_EQ(countKind(out.records, KindBreak), secondHeader ? 2u : 1u) << "width " << width;
  }
}

// A dominant spike's rising edge is ignored, but the checks its falling edge
// made stand: in the gap after the second sync pulse it fails the period
// check and ends the candidate.
TEST(DecodeSamples, SpikeInASyncGapStillEndsTheCandidate) {
  WaveformBuilder wave(kBit);
  wave.idle(5).breakField();
  int64_t syncStart = wave.now();
  wave.syncField().byte(0x42);
  Layer1Harness layer1;
  auto clean = layer1.run(wave.finish());
  ASSERT_EQ(countKind(clean.records, KindBreak), 1u);

  wave.glitch(syncStart + 3 * kBitNs + kBitNs / 2, 1000);  // inside data bit 2, recessive
  Layer1Harness glitched;
  EXPECT_EQ(countKind(glitched.run(wave.finish()).records, KindBreak), 0u);
}

// A sync field whose third falling-edge period deviates from the first by
// `deviation` ns; the tolerance is period / jitterSyncFieldDiv.
std::vector<host::Transition> syncWithDeviation(int64_t deviation) {
  WaveformBuilder wave(kBit);
  wave.idle(5).breakField();
  const int64_t period = 2 * kBitNs;
  wave.levelFor(kDominant, kBitNs).levelFor(kRecessive, period - kBitNs);  // start bit
  wave.levelFor(kDominant, kBitNs).levelFor(kRecessive, period - kBitNs + deviation);
  wave.levelFor(kDominant, kBitNs).levelFor(kRecessive, period - kBitNs);
  wave.levelFor(kDominant, kBitNs).levelFor(kRecessive, period - kBitNs - deviation);
  wave.levelFor(kDominant, kBitNs).levelFor(kRecessive, kBitNs);  // bit 7 and stop
  wave.byte(0x42);
  return wave.finish();
}

struct JitterCase {
  const char* divisor;  // nullptr: the default, 200
  int64_t deviation;
  bool accepted;
};

class SyncTolerance : public testing::TestWithParam<JitterCase> {};

TEST_P(SyncTolerance, FollowsJitterSyncFieldDiv) {
  Layer1Harness layer1;
  if (GetParam().divisor) layer1.setOption("<jitterSyncFieldDiv>", GetParam().divisor);
  auto out = layer1.run(syncWithDeviation(GetParam().deviation));
  EXPECT_EQ(countKind(out.records, KindSync), GetParam().accepted ? 1u : 0u);
}

// 100 us / 200 = 500 ns, and the comparison is strict. A divisor of 0 or
// less allows no deviation at all, so no sync field passes.
INSTANTIATE_TEST_SUITE_P(
    Deviations, SyncTolerance,
    testing::Values(JitterCase{nullptr, 0, true}, JitterCase{nullptr, 499, true},
                    JitterCase{nullptr, -499, true}, JitterCase{nullptr, 500, false},
                    JitterCase{nullptr, -500, false}, JitterCase{"100", 999, true},
                    JitterCase{"100", 1000, false}, JitterCase{"0", 0, false},
                    JitterCase{"-5", 0, false}));

TEST(DecodeSamples, EverySyncFieldReMeasuresTheBitTime) {
  WaveformBuilder wave(kBit);
  wave.idle(5).frame(0x10, kData, ChecksumModel::Enhanced).idle(5);
  wave.setBitTime(2 * kBit);  // 10 kbaud
  wave.frame(0x11, kData, ChecksumModel::Enhanced).idle(5);
  wave.setBitTime(kBit / 2);  // 40 kbaud
  wave.frame(0x12, kData, ChecksumModel::Enhanced);
  Layer1Harness layer1;
  auto out = layer1.run(wave.finish());
  EXPECT_EQ(out.records, expectedRecords(wave));
}

TEST(DecodeSamples, HeaderWithoutRoomForBothRecordsFails) {
  WaveformBuilder wave(kBit);
  wave.idle(5).frame(0x10, kData, ChecksumModel::Enhanced);
  auto transitions = wave.finish();
  Layer1Harness layer1;
  EXPECT_EQ(layer1.run(transitions, 1).result, -1);
  EXPECT_EQ(layer1.run(transitions, 0).result, -1);
}

TEST(DecodeSamples, ByteWithoutRoomDuringTheWalkFails) {
  WaveformBuilder wave(kBit);
  wave.idle(5).frame(0x10, kData, ChecksumModel::Enhanced).idle(5);
  wave.frame(0x11, kData, ChecksumModel::Enhanced);
  Layer1Harness layer1;
  EXPECT_EQ(layer1.run(wave.finish(), 3).result, -1);
}

// Bytes completed only by the end of the capture are dropped when they do
// not fit; the records written still count.
TEST(DecodeSamples, FinalBytesThatDoNotFitAreDropped) {
  WaveformBuilder wave(kBit);
  wave.idle(5).frame(0x10, kData, ChecksumModel::Enhanced);
  auto transitions = wave.finish();
  auto expected = expectedRecords(wave);
  Layer1Harness layer1;
  auto out = layer1.run(transitions, static_cast<int32_t>(expected.size()) - 1);
  EXPECT_EQ(out.result, static_cast<int32_t>(expected.size()) - 1);
  expected.pop_back();
  EXPECT_EQ(out.records, expected);
}

// pollCancel is asked before every 256th sample of the walk, which starts
// after the first recessive sample.
TEST(DecodeSamples, PollsEvery255SamplesAndStopsWhenCancelled) {
  for (auto [samples, polls] : {std::pair{256, 0u}, std::pair{257, 1u}, std::pair{2042, 8u}}) {
    host::DenseSource idle(0, 1000, std::vector<uint8_t>(samples, kRecessive));
    Layer1Harness layer1;
    EXPECT_EQ(layer1.run(idle, 2).result, 0);
    EXPECT_EQ(layer1.host().polls(), polls) << samples << " samples";
  }

  host::DenseSource idle(0, 1000, std::vector<uint8_t>(2000, kRecessive));
  Layer1Harness layer1;
  layer1.host().cancelAfterPolls(3);
  EXPECT_EQ(layer1.run(idle, 2).result, -2);
  EXPECT_EQ(layer1.host().polls(), 4u);
}

// Dense samples and transitions of the same capture decode alike.
TEST(DecodeSamples, DenseSamplesDecodeLikeTheirTransitions) {
  WaveformBuilder wave(kBit);
  wave.idle(5).frame(0x10, kData, ChecksumModel::Enhanced);
  auto transitions = wave.finish();
  auto dense = host::DenseSource::fromTransitions(transitions, 1000);
  Layer1Harness edges, samples;
  EXPECT_EQ(samples.run(dense, std::nullopt).records, edges.run(transitions).records);
}

// A host may hand over times that run backwards or lie anywhere in 64 bits:
// the frame before them still decodes, nothing overflows, and every record
// after it keeps time order.
TEST(DecodeSamples, TimesRunningBackwardsOrToTheLimitsKeepRecordsInOrder) {
  WaveformBuilder wave(kBit);
  wave.idle(5).frame(0x10, kData, ChecksumModel::Enhanced);
  auto transitions = wave.finish();
  const auto clean = Layer1Harness().run(transitions).records;
  // The wild part begins with a falling edge two bits after `last`, well
  // after the frame's stop bit.
  const int64_t last = transitions.back().time + 20 * kBitNs;
  for (int64_t wild : {last - 5 * kBitNs, int64_t{0}, INT64_MIN, INT64_MAX, INT64_MAX - 1}) {
    auto capture = transitions;
    capture.push_back({last, kRecessive});
    for (int i = 1; i < 40; ++i) {
      capture.push_back(
          {i % 3 == 0 ? wild : last + i * kBitNs, i % 2 == 0 ? kDominant : kRecessive});
    }
    capture.push_back({INT64_MAX, kRecessive});
    Layer1Harness layer1;
    auto out = layer1.run(capture);
    SCOPED_TRACE(wild);
    ASSERT_GE(out.records.size(), clean.size());
    EXPECT_EQ(std::vector<Layer1Record>(out.records.begin(), out.records.begin() + clean.size()),
              clean);
    for (size_t i = 1; i < out.records.size(); ++i) {
      EXPECT_LE(out.records[i - 1].startTime, out.records[i].startTime);
      EXPECT_LE(out.records[i].startTime, out.records[i].endTime);
    }
  }
}

// A whole frame at the far end of the time range decodes as it does at 0.
TEST(DecodeSamples, FrameNearTheTimeBoundDecodesAsAtZero) {
  WaveformBuilder wave(kBit);
  wave.idle(5).frame(0x10, kData, ChecksumModel::Enhanced);
  auto transitions = wave.finish();
  const int64_t offset = (int64_t{1} << 60) - transitions.back().time;
  for (auto& t : transitions)
    t.time += offset;
  auto out = Layer1Harness().run(transitions);
  auto expected = expectedRecords(wave);
  for (auto& r : expected) {
    r.startTime += offset;
    r.endTime += offset;
  }
  EXPECT_EQ(out.records, expected);
}

}  // namespace
}  // namespace lindec
