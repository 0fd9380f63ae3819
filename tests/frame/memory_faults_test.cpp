// Host memory failing at each allocation a layer-2 run makes: the overflow
// array, its growth and the data arrays of long records. Every failure ends
// the run with -2; none crashes or leaves a record reading freed memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/frame/layer2_fixture.h"
#include "tests/helpers/allocation_sweep.h"

namespace lindec {
namespace {

class MemoryFaultsTest : public Layer2Test {
 protected:
  // Traffic that allocates at every point a run can: the overflow array at
  // the start, its growth past 64 bytes, and an array for each record of
  // more than eight bytes.
  Layer1Script traffic() {
    addFrame("Eight", 0x10, 8);
    Layer1Script script;
    script.frame(0x10, {1, 2, 3, 4, 5, 6, 7, 8}).header(0x00);
    for (int i = 0; i < 150; ++i)
      script.byte(static_cast<uint8_t>(i));
    script.frame(0x10, {8, 7, 6, 5, 4, 3, 2, 1}).header(0xC0);
    for (int i = 0; i < 12; ++i)
      script.byte(static_cast<uint8_t>(0xF0 + i));
    return script;
  }

  // Runs with a fault at the k-th allocation of the run (or from it on),
  // k = 1, 2, ... until a run makes fewer than k allocations.
  void sweep(test_helpers::FaultMode mode) {
    const Layer1Script script = traffic();
    const Layer2Run clean = run(script);
    ASSERT_EQ(clean.result, 6);
    const uint64_t runs = test_helpers::sweepAllocationFaults(
        host_.arena(), mode, [&](uint64_t) { return run(script); },
        [&](const Layer2Run& out, bool reached, uint64_t k) {
          if (reached) {
            EXPECT_EQ(out.result, -2) << "fault at allocation " << k;
            return;
          }
          // The fault was never reached: the run is the clean one.
          ASSERT_EQ(out.result, clean.result);
          for (size_t i = 0; i < out.records.size(); ++i)
            EXPECT_EQ(dataOf(out.records[i]), dataOf(clean.records[i]));
        });
    EXPECT_GT(runs, 4u) << "the traffic should allocate at least four times";
  }
};

TEST_F(MemoryFaultsTest, FailingOnlyOneAllocationEndsTheRunWithMinusTwo) {
  sweep(test_helpers::FaultMode::Once);
}

TEST_F(MemoryFaultsTest, FailingEveryAllocationFromOneOnEndsTheRunWithMinusTwo) {
  sweep(test_helpers::FaultMode::FromThenOn);
}

}  // namespace
}  // namespace lindec
