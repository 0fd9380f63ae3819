/*
 * Checks a growable array of fixed-size elements that is consumed from the front and filled at the
 * back. The live elements start at head, and indexes count from there, not from the start of the
 * storage. Consuming only moves head; making room first slides the elements back to the start and
 * allocates only if that is not enough. The tests drive the host's arena into failure to show that
 * a refused allocation leaves the elements in place.
 */
#include "support/record_array.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/host.h"

namespace lindec {
namespace {

class RecordArrayTest : public testing::Test {
 protected:
  host::Host host_;
  ProtoHost* proto_ = host_.proto();
  // The owner is the address of proto_, so proto_ must outlive the array. The members initialise
  // in the order of their declaration, which is why host_ and proto_ come first.
  HostOwner owner_ = &proto_;
  RecordArray array_{};

  // Values restart at 100 with each call, so a value tells which position of that fill it had.
  void fill(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t value = 100 + i;
      ASSERT_EQ(appendCopy(&array_, &value, 1), 1);
    }
  }
  uint32_t valueAt(uint32_t index) { return *elementAt<uint32_t>(&array_, index); }
};

TEST_F(RecordArrayTest, InitAllocatesThroughTheCurrentHostAndFailsWithStatus) {
  ASSERT_EQ(init(&array_, 4, 8, owner_), 1);
  EXPECT_EQ(array_.capacity, 8u);
  EXPECT_STREQ(statusText(&array_), "ok");

  // Refuses just the next allocation, counted from those already made.
  host_.arena().failAllocation(host_.arena().allocations() + 1);
  RecordArray failed{};
  EXPECT_EQ(init(&failed, 4, 8, owner_), 0);
  EXPECT_EQ(failed.status, StatusMemoryExhausted);
  EXPECT_STREQ(statusText(&failed), "memory exhausted");

  release(&array_);
  EXPECT_STREQ(statusText(&array_), "disabled");
  EXPECT_EQ(array_.data, nullptr);
  EXPECT_EQ(array_.capacity, 0u);
}

TEST_F(RecordArrayTest, ConsumeDropsFromTheFrontAndEmptiesToHeadZero) {
  ASSERT_EQ(init(&array_, 4, 8, owner_), 1);
  fill(5);
  // Two of five elements go without any being moved: head becomes 2, and index 0 now finds 102.
  EXPECT_EQ(consume(&array_, 2), 2u);
  EXPECT_EQ(array_.head, 2u);
  EXPECT_EQ(valueAt(0), 102u);
  EXPECT_EQ(consume(&array_, 3), 3u);  // exactly count
  EXPECT_EQ(array_.head, 0u);
  EXPECT_EQ(size(&array_), 0u);

  fill(2);
  EXPECT_EQ(consume(&array_, 9), 2u);  // more than count
  EXPECT_EQ(size(&array_), 0u);
}

TEST_F(RecordArrayTest, RangeAndCopyOutStayInsideTheLiveElements) {
  ASSERT_EQ(init(&array_, 4, 8, owner_), 1);
  fill(3);
  EXPECT_EQ(range(&array_, 0, 0), nullptr);
  EXPECT_NE(range(&array_, 1, 2), nullptr);
  EXPECT_EQ(range(&array_, 2, 2), nullptr);
  // In 32 bits UINT32_MAX + 2 is 1, which would pass a plain comparison with the count of 3.
  EXPECT_EQ(range(&array_, UINT32_MAX, 2), nullptr);  // no wrap-around

  uint32_t out[3] = {0, 0, 0};
  EXPECT_EQ(copyOut(&array_, out, 1, 2), 1);
  EXPECT_EQ(out[0], 101u);
  EXPECT_EQ(out[1], 102u);
  EXPECT_EQ(copyOut(&array_, out, 2, 2), 0);
  // An empty copy at the very end succeeds, although range gives a null pointer for an empty
  // stretch.
  EXPECT_EQ(copyOut(&array_, out, 3, 0), 1);
}

TEST_F(RecordArrayTest, ReserveCompactsBeforeItGrows) {
  ASSERT_EQ(init(&array_, 4, 8, owner_), 1);
  fill(7);
  consume(&array_, 5);  // head 5, count 2, capacity 8
  uint64_t allocationsBefore = host_.arena().allocations();
  // Only one slot is free behind the last element, but 2 + 3 = 5 elements fit into 8 once head is
  // back at 0.
  ASSERT_NE(reserve(&array_, 3), nullptr);
  EXPECT_EQ(host_.arena().allocations(), allocationsBefore);
  EXPECT_EQ(array_.head, 0u);
  EXPECT_EQ(array_.capacity, 8u);
  EXPECT_EQ(valueAt(0), 105u);
  EXPECT_EQ(valueAt(1), 106u);
  EXPECT_EQ(size(&array_), 2u);  // reserve does not count the room

  ASSERT_NE(reserve(&array_, 7), nullptr);  // 2 + 7 > 8: grows
  EXPECT_EQ(array_.capacity, 16u);
  EXPECT_EQ(valueAt(1), 106u);
}

TEST_F(RecordArrayTest, GrowDoublesToTheTarget) {
  ASSERT_EQ(init(&array_, 1, 16, owner_), 1);
  // A target below the present capacity still doubles it once. A target of 100 takes 16 through 32
  // and 64 to 128.
  ASSERT_EQ(grow(&array_, 0), 1);
  EXPECT_EQ(array_.capacity, 32u);

  RecordArray other{};
  ASSERT_EQ(init(&other, 1, 16, owner_), 1);
  ASSERT_EQ(grow(&other, 100), 1);
  EXPECT_EQ(other.capacity, 128u);
}

TEST_F(RecordArrayTest, FailedGrowKeepsTheElements) {
  ASSERT_EQ(init(&array_, 4, 2, owner_), 1);
  fill(2);
  host_.arena().failFrom(host_.arena().allocations() + 1);
  uint32_t value = 7;
  EXPECT_EQ(appendCopy(&array_, &value, 1), 0);
  EXPECT_STREQ(statusText(&array_), "memory exhausted");
  EXPECT_EQ(size(&array_), 2u);
  EXPECT_EQ(valueAt(0), 100u);
  EXPECT_EQ(valueAt(1), 101u);
}

TEST_F(RecordArrayTest, GrowthThatOverflowsThirtyTwoBitsFailsCleanly) {
  ASSERT_EQ(init(&array_, 1u << 20, 1, owner_), 1);
  // Cut to 32 bits, 2^20 times 2^13 is 0, so the size must be checked before it is narrowed.
  EXPECT_EQ(grow(&array_, 1u << 13), 0);  // 2^33 bytes cannot be asked of the host
  EXPECT_EQ(array_.status, StatusMemoryExhausted);
  EXPECT_EQ(array_.capacity, 1u);
}

TEST_F(RecordArrayTest, IsFullIgnoresTheHead) {
  ASSERT_EQ(init(&array_, 4, 4, owner_), 1);
  fill(4);
  EXPECT_EQ(isFull(&array_), 1);
  consume(&array_, 1);
  // One element is gone, so the array is not full, even though the last slot is still occupied and
  // an append would need compaction first.
  EXPECT_EQ(isFull(&array_), 0);
}

TEST_F(RecordArrayTest, FillTailWritesInPlaceWithoutMakingRoom) {
  ASSERT_EQ(init(&array_, 1, 8, owner_), 1);
  const char text[] = "abcdef";
  ASSERT_EQ(appendCopy(&array_, text, 6), 1);
  consume(&array_, 4);  // head 4, count 2: the tail has 2 free bytes

  struct Source {
    uint32_t offered = 0;
  } source;
  // The last argument works both ways: it brings in the free elements at the tail and takes back
  // how many were written. Leaving it at 2 claims both.
  auto producer = [](void* src, void* tail, uint32_t* room) {
    auto* s = static_cast<Source*>(src);
    s->offered = *room;
    std::memset(tail, 'x', *room);
    return 1;
  };
  EXPECT_EQ(fillTail(&array_, &source, producer), 1);
  EXPECT_EQ(source.offered, 2u);
  EXPECT_EQ(size(&array_), 4u);
  EXPECT_EQ(std::memcmp(range(&array_, 0, 4), "efxx", 4), 0);

  // A producer that returns 0 adds nothing, whatever count it stored.
  auto refusing = [](void*, void*, uint32_t* room) {
    *room = 1;
    return 0;
  };
  EXPECT_EQ(fillTail(&array_, &source, refusing), 0);
  EXPECT_EQ(size(&array_), 4u);
}

}  // namespace
}  // namespace lindec
