// A live analysis's intervals: contiguous, quiet ones included, each frame
// counted once, a late one in a later interval rather than lost.
#include "analysis/interval_figures.h"

#include <gtest/gtest.h>

#include <vector>

namespace lindec::analysis {
namespace {

FrameTiming frameAt(int64_t start, uint8_t id, faults::FaultSet faults = 0) {
  FrameTiming frame;
  frame.start = start;
  frame.end = static_cast<double>(start + 2);
  frame.id = id;
  frame.faults = faults;
  frame.responseBytes = 1;
  return frame;
}

TEST(IntervalTally, IntervalsFollowEachOtherAndCountEachFrameOnce) {
  IntervalTally tally(10, nullptr);
  tally.advance(0);
  tally.add(frameAt(3, 1));
  tally.add(frameAt(15, 1, faults::faultBit(faults::FaultChecksum)));
  tally.advance(45);
  tally.add(frameAt(5, 2));  // measured late: its interval is closed
  tally.finish(47);
  const std::vector<IntervalFigures> closed = tally.takeClosed();

  ASSERT_EQ(closed.size(), 5u);
  const uint64_t frames[] = {1, 1, 0, 0, 1};
  for (size_t k = 0; k < closed.size(); ++k) {
    EXPECT_EQ(closed[k].start, static_cast<int64_t>(10 * k)) << k;
    EXPECT_EQ(closed[k].end, k + 1 < closed.size() ? static_cast<int64_t>(10 * (k + 1)) : 47);
    EXPECT_EQ(closed[k].bus.frames, frames[k]) << k;
  }
  EXPECT_EQ(closed[1].bus.errors, 1u);
  ASSERT_EQ(closed[1].ids.size(), 1u);
  EXPECT_EQ(closed[1].ids[0].checksum, 1u);
  EXPECT_EQ(closed[1].lastPeriodNs.at(1), 12);
  EXPECT_DOUBLE_EQ(closed[1].bus.load, 0.2);  // 2 of 10
  EXPECT_EQ(closed[4].ids[0].id, 2);
  EXPECT_TRUE(tally.takeClosed().empty());
}

}  // namespace
}  // namespace lindec::analysis
