/*
 * Hands hand-built batches to a ReplayClock and asks what is due at chosen wall times, so no test
 * has to sleep. The first call to due ties its wall time to the earliest held bus time. Later
 * calls release frames by the wall time passed since then, less any time paused.
 */
#include "monitor/replay_clock.h"

#include <gtest/gtest.h>

#include "tests/monitor/model_fixture.h"

namespace lindec::monitor {
namespace {

size_t framesIn(const std::vector<FeedBatch>& batches) {
  size_t n = 0;
  for (const FeedBatch& batch : batches)
    n += batch.frames.size();
  return n;
}

FeedBatch batchOf(size_t bus, std::vector<int64_t> startsMs, int64_t busTimeMs) {
  FeedBatch batch;
  batch.bus = bus;
  for (int64_t ms : startsMs)
    batch.frames.push_back(frameOf(0x10, ms, {1}));
  batch.figures = BusFigures{0.5, 0, 0, 0};
  batch.busTime = busTimeMs * kMs;
  return batch;
}

TEST(ReplayClock, ReleasesFramesAtThePaceOfTheirBusTime) {
  ReplayClock clock(2);
  // The capture's first frame at 1 s of bus time shows at once.
  clock.hold(batchOf(0, {1000, 1050, 1200}, 1300));
  clock.hold(batchOf(1, {1100}, 1300));
  const int64_t wall = 7'000 * kMs;
  auto first = clock.due(wall);
  EXPECT_EQ(framesIn(first), 1u);
  ASSERT_FALSE(first.empty());
  EXPECT_FALSE(first[0].figures) << "figures come with a batch's last frame";
  EXPECT_EQ(first[0].busTime, 1000 * kMs);
  // 100 ms on, bus time stands at 1100 ms: the frame at 1050 is due, and so is the one at exactly
  // 1100.
  EXPECT_EQ(framesIn(clock.due(wall + 100 * kMs)), 2u) << "one of each bus";
  const auto rest = clock.due(wall + 300 * kMs);
  EXPECT_EQ(framesIn(rest), 1u);
  EXPECT_EQ(clock.held(), 0u);
  bool figures = false;
  for (const FeedBatch& batch : rest)
    figures = figures || batch.figures.has_value();
  EXPECT_TRUE(figures);
}

TEST(ReplayClock, StandsStillWhilePaused) {
  ReplayClock clock(1);
  clock.hold(batchOf(0, {0, 100}, 200));
  EXPECT_EQ(framesIn(clock.due(0)), 1u);
  clock.pause(10 * kMs);
  EXPECT_EQ(framesIn(clock.due(500 * kMs)), 0u);
  clock.resume(1000 * kMs);
  // 10 ms ran before the pause: 90 more are due after it.
  EXPECT_EQ(framesIn(clock.due(1080 * kMs)), 0u);
  // 10 ms before the pause and 90 after it make 100, the second frame's bus time.
  EXPECT_EQ(framesIn(clock.due(1090 * kMs)), 1u);
}

}  // namespace
}  // namespace lindec::monitor
