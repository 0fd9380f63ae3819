/*
 * Checks a stack of 32-bit values that doubles when it is full and reports failure by returning 0.
 * Peek counts its depth from the top, and neither it nor pop writes the out value when there is
 * nothing to read.
 */
#include "support/value_stack.h"

#include <gtest/gtest.h>

#include "host/host.h"

namespace lindec {
namespace {

class ValueStackTest : public testing::Test {
 protected:
  host::Host host_;
  ProtoHost* proto_ = host_.proto();
  ValueStack stack_{};
};

TEST_F(ValueStackTest, GrowsByDoublingAndKeepsOrder) {
  ASSERT_EQ(init(&stack_, 10, &proto_), 1);
  for (uint32_t i = 0; i < 11; ++i)
    ASSERT_EQ(push(&stack_, i), 1);
  EXPECT_EQ(stack_.capacity, 20u);
  uint32_t value = 0;
  // The eleventh push doubles 10 to 20. Depth 10 is then the oldest of eleven values, the 0.
  ASSERT_EQ(peek(&stack_, &value, 10), 1);
  EXPECT_EQ(value, 0u);
  for (uint32_t i = 11; i-- > 0;) {
    ASSERT_EQ(pop(&stack_, &value), 1);
    EXPECT_EQ(value, i);
  }
}

TEST_F(ValueStackTest, EmptyStackLeavesTheOutValueAlone) {
  ASSERT_EQ(init(&stack_, 10, &proto_), 1);
  uint32_t value = 42;
  EXPECT_EQ(peek(&stack_, &value, 0), 0);
  EXPECT_EQ(pop(&stack_, &value), 0);
  EXPECT_EQ(value, 42u);
  ASSERT_EQ(push(&stack_, 7), 1);
  EXPECT_EQ(peek(&stack_, &value, 1), 0);
  EXPECT_EQ(peek(&stack_, &value, 0), 1);
  EXPECT_EQ(value, 7u);
}

TEST_F(ValueStackTest, FailedPushLeavesTheStackAsItWas) {
  ASSERT_EQ(init(&stack_, 1, &proto_), 1);
  ASSERT_EQ(push(&stack_, 1), 1);
  host_.arena().failFrom(host_.arena().allocations() + 1);
  // The single slot is taken, so this push must allocate. After the refusal the stack still pops
  // normally.
  EXPECT_EQ(push(&stack_, 2), 0);
  EXPECT_STREQ(statusText(&stack_), "memory exhausted");
  EXPECT_EQ(stack_.count, 1u);
  uint32_t value = 0;
  ASSERT_EQ(pop(&stack_, &value), 1);
  EXPECT_EQ(value, 1u);

  release(&stack_);
  EXPECT_STREQ(statusText(&stack_), "disabled");
}

}  // namespace
}  // namespace lindec
