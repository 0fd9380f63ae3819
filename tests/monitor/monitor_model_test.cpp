/*
 * Feeds frames and batches into the monitor's model and checks the rows, counters and figures it
 * keeps for each bus. Two clocks are at work: frame starts and bus time drive periods and the
 * frame rate, while the wall time given to add and take drives the highlights. The tests pass both
 * by hand, so nothing depends on real time.
 */
#include "monitor/monitor_model.h"

#include <gtest/gtest.h>

#include "tests/monitor/model_fixture.h"

namespace lindec::monitor {
namespace {

const Row& rowOf(const MonitorModel& model, int row, size_t bus = 0) {
  // Both lookups use at, so a missing bus or row throws and fails the test instead of reading
  // something invalid.
  return model.buses().at(bus).rows.at(row);
}

TEST(MonitorModel, CountsFramesAndMeasuresTheMeanPeriod) {
  MonitorModel model({""});
  model.add(0, frameOf(0x10, 0, {1}, 0, "BCM_Command"), 0);
  EXPECT_FALSE(rowOf(model, 0x10).periodNs()) << "one frame has no period";
  model.add(0, frameOf(0x20, 5, {9}), 0);
  model.add(0, frameOf(0x10, 10, {1}), 0);
  model.add(0, frameOf(0x10, 30, {2}), 0);
  const Row& row = rowOf(model, 0x10);
  EXPECT_EQ(row.count, 3u);
  // The mean spans the first to the last start: 30 ms over two gaps is 15 ms, though the gaps are
  // 10 and 20 ms.
  EXPECT_EQ(row.periodNs(), 15 * kMs);
  EXPECT_EQ(row.name, "BCM_Command") << "a later frame without a name keeps the row's";
  EXPECT_EQ(row.data, std::vector<uint8_t>{2});
  EXPECT_EQ(model.buses()[0].frames, 4u);
  EXPECT_EQ(model.buses()[0].busTime, 30 * kMs);
}

TEST(MonitorModel, CountsEachKindOfFaultAndFramesWithAny) {
  using faults::faultBit;
  const faults::FaultSet cases[] = {
      0,
      faultBit(faults::FaultChecksum),
      faultBit(faults::FaultIncomplete) | faultBit(faults::FaultFraming),
      faultBit(faults::FaultHeaderless),
  };
  for (const faults::FaultSet set : cases) {
    MonitorModel model({""});
    SeenFrame frame = frameOf(0x21, 0, {1});
    // Sets the faults directly, so the test covers the counting and not how flags turn into
    // faults.
    frame.faults = set;
    model.add(0, frame, 0);
    frame.start += 10 * kMs;
    model.add(0, frame, 0);
    const Row& row = rowOf(model, 0x21);
    for (size_t k = 0; k < faults::kFaultKindCount; ++k) {
      const bool has = faults::hasFault(set, static_cast<faults::FaultKind>(k));
      EXPECT_EQ(row.errors[k], has ? 2u : 0u) << faults::kFaultNames[k].name;
    }
    // A frame with several faults counts once here: incomplete plus framing gives 2 in each of its
    // two kinds, but 2 for the bus and not 4.
    EXPECT_EQ(model.buses()[0].errors, set != 0 ? 2u : 0u) << "faults " << set;
  }
}

TEST(MonitorModel, AFrameThatLostItsResponseKeepsTheLastDataShown) {
  MonitorModel model({""});
  SeenFrame full = frameOf(0x20, 0, {2, 0x64});
  full.signals = {{"DoorFL_Open", "closed"}};
  model.add(0, full, 0);
  model.add(0, frameOf(0x20, 10, {}, Incomplete), 0);
  const Row& row = rowOf(model, 0x20);
  EXPECT_EQ(row.data, (std::vector<uint8_t>{2, 0x64}));
  ASSERT_EQ(row.signals.size(), 1u);
  EXPECT_EQ(row.count, 2u);
  EXPECT_EQ(row.errors[faults::FaultNoResponse], 1u) << "a header no byte followed";
}

TEST(MonitorModel, HighlightsAgeWithTheWallClock) {
  MonitorModel model({""});
  const int64_t second = 1'000'000'000;
  model.add(0, frameOf(0x10, 0, {1}), 0);
  EXPECT_TRUE(changedRecently(rowOf(model, 0x10), second / 2));
  EXPECT_FALSE(changedRecently(rowOf(model, 0x10), second + 1));
  // The same data again is no change; new data is.
  model.add(0, frameOf(0x10, 10, {1}), 2 * second);
  // The last change was at wall time 0; the repeat at two seconds must not renew it.
  EXPECT_FALSE(changedRecently(rowOf(model, 0x10), 2 * second));
  model.add(0, frameOf(0x10, 20, {3}), 3 * second);
  EXPECT_TRUE(changedRecently(rowOf(model, 0x10), 3 * second));
  EXPECT_FALSE(erredRecently(rowOf(model, 0x10), 3 * second));
  // The data stays the same, so only the error can start this highlight.
  model.add(0, frameOf(0x10, 30, {3}, ChecksumError), 4 * second);
  EXPECT_TRUE(erredRecently(rowOf(model, 0x10), 4 * second));
  EXPECT_FALSE(erredRecently(rowOf(model, 0x10), 5 * second + 1));
}

TEST(MonitorModel, ClearingStartsTheCountsAgainButKeepsTheRows) {
  MonitorModel model({""});
  FeedBatch batch;
  batch.frames = {frameOf(0x10, 0, {1}), frameOf(0x10, 10, {1}, ChecksumError)};
  // The load comes first, then the running totals of wake-ups, sleeps and go-to-sleep commands.
  batch.figures = BusFigures{0.25, 2, 1, 1};
  batch.busTime = 20 * kMs;
  model.take(batch, 0);
  model.clearCounts();
  const Row& row = rowOf(model, 0x10);
  EXPECT_EQ(row.count, 0u);
  EXPECT_EQ(row.errorTotal(), 0u);
  EXPECT_EQ(row.data, std::vector<uint8_t>{1});
  EXPECT_EQ(model.buses()[0].frames, 0u);
  EXPECT_EQ(model.buses()[0].errors, 0u);
  EXPECT_EQ(model.eventsSinceClear(0).wakeUps, 0u);
  // A period is measured between frames counted since the clear only.
  model.add(0, frameOf(0x10, 100, {1}), 0);
  // The row had frames before the clear, but only one since, so there is no gap to measure yet.
  EXPECT_FALSE(rowOf(model, 0x10).periodNs());
  model.add(0, frameOf(0x10, 104, {1}), 0);
  EXPECT_EQ(rowOf(model, 0x10).periodNs(), 4 * kMs);
  batch.frames.clear();
  batch.figures = BusFigures{0.25, 3, 1, 2};
  model.take(batch, 0);
  // The totals keep running across a clear, so the model reports differences from the values at
  // that moment: wake-ups 3 - 2 = 1, sleeps 1 - 1 = 0, go-to-sleeps 2 - 1 = 1.
  EXPECT_EQ(model.eventsSinceClear(0).wakeUps, 1u);
  EXPECT_EQ(model.eventsSinceClear(0).sleeps, 0u);
  EXPECT_EQ(model.eventsSinceClear(0).goToSleeps, 1u);
  EXPECT_DOUBLE_EQ(model.buses()[0].figures.load, 0.25);
}

TEST(MonitorModel, FrameRateCountsTheLastSecondOfBusTime) {
  MonitorModel model({""});
  for (int64_t ms = 0; ms < 3000; ms += 10)
    model.add(0, frameOf(0x10, ms, {1}), 0);
  // One frame every 10 ms makes 100 in the last second, although 300 were added.
  EXPECT_DOUBLE_EQ(model.frameRate(0), 100.0);
  // Bus time that passes without frames empties the rate.
  FeedBatch quiet;
  quiet.busTime = 5000 * kMs;
  model.take(quiet, 0);
  EXPECT_DOUBLE_EQ(model.frameRate(0), 0.0);
}

TEST(MonitorModel, BusesKeepTheirOwnRowsAndTheFrameListIsBounded) {
  MonitorModel model({"LIN1", "LIN2"});
  for (size_t k = 0; k < kRecentFrames + 5; ++k)
    model.add(1, frameOf(0x30, static_cast<int64_t>(k), {1}), 0);
  EXPECT_TRUE(model.buses()[0].rows.empty());
  EXPECT_EQ(model.buses()[1].recent.size(), kRecentFrames);
  // Five frames more than the list holds push out those at 0 to 4 ms, leaving the one at 5 ms as
  // the oldest.
  EXPECT_EQ(model.buses()[1].recent.front().start, 5 * kMs);
  EXPECT_EQ(model.buses()[1].name, "LIN2");
}

}  // namespace
}  // namespace lindec::monitor
