// Host memory failing while node-configuration tracking records an
// assignment or keeps a text: the run ends with -2, at each allocation.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/frame/node_config_fixture.h"
#include "tests/helpers/allocation_sweep.h"

namespace lindec {
namespace {

class NodeConfigMemoryTest : public NodeConfigTest {
 protected:
  // A fresh database in which Door's NAD list and X's identifier list are
  // full, so that the next assignment of each must grow its list.
  void freshDatabase() {
    db_ = static_cast<LdfDatabase*>(host_.arena().allocate(sizeof(LdfDatabase)));
    ASSERT_NE(db_, nullptr);
    ASSERT_EQ(initDatabase(db_, ownerOf(decoder_), nullptr), 1);
    decoder_->database = db_;
    addFrame("MasterReq", kMasterRequestId, 8, Diagnostic, ChecksumClassic);
    addFrame("SlaveResp", kSlaveResponseId, 8, Diagnostic, ChecksumClassic);
    const uint32_t x = addFrame("X", 0x20, 2);
    const uint32_t door = addNode({"Door", 0x10}, {x});
    while (!isFull(&node(door)->nadAssignments))
      ASSERT_EQ(addNadAssignment(db_, node(door), 0x10, 0), 1);
    while (!isFull(&frame(x)->idAssignments))
      ASSERT_EQ(addFrameIdAssignment(db_, frame(x), 0x20, 0), 1);
  }

  // An Assign NAD and an Assign frame identifier range, each confirmed.
  static Layer1Script exchanges() {
    Layer1Script script;
    request(&script, {0x10, 0x06, 0xB0, 0x42, 0x00, 0x01, 0x0D, 0x05});
    response(&script, {0x10, 0x01, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    request(&script, {0x05, 0x06, 0xB7, 0x00, 0x80, 0xFF, 0xFF, 0xFF});
    response(&script, {0x05, 0x01, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    return script;
  }
};

// The allocations of a run: the overflow array, Door's NAD list, the first
// text, the instance's text table (made with its first text), X's
// identifier list and the second text. Failing any one ends the run.
TEST_F(NodeConfigMemoryTest, EachFailedAllocationEndsTheRunWithMinusTwo) {
  const Layer1Script script = exchanges();
  const uint64_t runs = test_helpers::sweepAllocationFaults(
      host_.arena(), test_helpers::FaultMode::Once, [&] { freshDatabase(); },
      [&](uint64_t) { return run(script); },
      [&](const Layer2Run& out, bool reached, uint64_t k) {
        if (reached) {
          EXPECT_EQ(out.result, -2) << "fault at allocation " << k;
          return;
        }
        ASSERT_EQ(out.result, 4);
        EXPECT_EQ(textOf(out.records[1]), "'Door' <- 0x05 (NAD)");
        EXPECT_EQ(textOf(out.records[3]), "'X' <- 0x00  (IDs)");
      });
  EXPECT_GE(runs, 7u) << "the sweep should reach all six allocations";
}

}  // namespace
}  // namespace lindec
