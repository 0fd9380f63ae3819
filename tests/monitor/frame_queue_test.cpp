/*
 * Checks the queue between a producing thread and a polling reader: how a stop releases the
 * producer, and when the queue counts as ended.
 */
#include "monitor/frame_feed.h"

#include <gtest/gtest.h>

#include <thread>

namespace lindec::monitor {
namespace {

TEST(FrameQueue, HoldsTheProducerBackAndLetsItGoWhenStopped) {
  FrameQueue queue(2);
  std::thread producer([&] {
    size_t pushed = 0;
    // A push that returns false after the stop is what ends this loop; without it the join below
    // would hang.
    while (queue.push(FeedBatch{}))
      ++pushed;
    EXPECT_GE(pushed, 2u);
    queue.end();
  });
  std::vector<FeedBatch> got;
  // Five batches exceed the limit of two, so polling must make room for further pushes.
  while (got.size() < 5)
    queue.poll(&got, std::chrono::milliseconds(1000));
  EXPECT_FALSE(queue.ended());
  queue.stop();
  producer.join();
  EXPECT_TRUE(queue.ended());
  EXPECT_EQ(queue.error(), "");
}

TEST(FrameQueue, EndsWithTheFirstErrorAfterTheBatchesAreTaken) {
  FrameQueue queue;
  ASSERT_TRUE(queue.push(FeedBatch{}));
  queue.end("capture.sr: read error");
  queue.end("later");
  EXPECT_FALSE(queue.ended()) << "a batch still waits";
  std::vector<FeedBatch> got;
  queue.poll(&got, std::chrono::milliseconds(0));
  EXPECT_EQ(got.size(), 1u);
  EXPECT_TRUE(queue.ended());
  EXPECT_EQ(queue.error(), "capture.sr: read error");
}

}  // namespace
}  // namespace lindec::monitor
