// Identification is ranged over configuration generations, at decoding time
// through the assembler's generation and at display time through the
// record's.
#include <gtest/gtest.h>

#include "frame/frame_assembler.h"
#include "frame/identify_frame.h"
#include "tests/frame/layer2_fixture.h"

namespace lindec {
namespace {

class IdentifyFrameTest : public Layer2Test {
 protected:
  // Moved finds identifier 0x10 until generation 2, then 0x12; Taker holds
  // 0x10 from generation 2 on; Hidden holds 0x11 but is not defined.
  void SetUp() override {
    Layer2Test::SetUp();
    moved_ = addFrame("Moved", 0x10, 2);
    ASSERT_EQ(addFrameIdAssignment(db_, frame(moved_), 0x12, 2), 1);
    taker_ = addFrame("Taker", 0x20, 1, Sporadic, ChecksumClassic);
    ASSERT_EQ(addFrameIdAssignment(db_, frame(taker_), 0x10, 2), 1);
    frame(addFrame("Hidden", 0x11, 1))->defined = 0;
  }
  uint32_t moved_ = 0;
  uint32_t taker_ = 0;
};

TEST_F(IdentifyFrameTest, FindsTheFrameHoldingTheIdentifierAtTheGeneration) {
  struct Case {
    uint32_t generation;
    uint8_t pid;
    int found;
    const char* frame;
    uint8_t checksumStart;
  };
  const Case cases[] = {
      {0, 0x50, 1, "Moved", 0x50}, {1, 0x50, 1, "Moved", 0x50}, {2, 0x50, 1, "Taker", 0},
      {5, 0x50, 1, "Taker", 0},    {0, 0x92, 0, nullptr, 0},    {2, 0x92, 1, "Moved", 0x92},
      {0, 0x11, 0, nullptr, 0},  // not defined
  };
  for (const Case& c : cases) {
    FrameAssembler assembler{};
    assembler.configGeneration = c.generation;
    assembler.runningChecksum = 0x77;
    ASSERT_EQ(identifyFrame(db_, &assembler, c.pid), c.found)
        << "generation " << c.generation << " pid " << int(c.pid);
    if (c.found) {
      EXPECT_STREQ(assembler.frame->name, c.frame);
      EXPECT_EQ(assembler.runningChecksum, c.checksumStart);
    } else {
      EXPECT_EQ(assembler.frame, nullptr);
      EXPECT_EQ(assembler.runningChecksum, 0x77);
    }
  }
}

// A run remembers lookups; they must follow the generation as it moves, and
// be dropped when tracking may have added assignments.
TEST_F(IdentifyFrameTest, RemembersLookupsOnlyWhileNothingCanHaveChanged) {
  FrameAssembler assembler{};
  ASSERT_EQ(identifyFrame(db_, &assembler, 0x50), 1);
  EXPECT_STREQ(assembler.frame->name, "Moved");
  assembler.configGeneration = 2;
  ASSERT_EQ(identifyFrame(db_, &assembler, 0x50), 1);
  EXPECT_STREQ(assembler.frame->name, "Taker");
  EXPECT_EQ(identifyFrame(db_, &assembler, 0xD3), 0);  // 0x13: nobody yet
  ASSERT_EQ(addFrameIdAssignment(db_, frame(taker_), 0x13, 2), 1);
  forgetFrameIds(&assembler.frameIds);
  ASSERT_EQ(identifyFrame(db_, &assembler, 0xD3), 1);
  EXPECT_STREQ(assembler.frame->name, "Taker");
}

TEST_F(IdentifyFrameTest, DisplayLooksTheRecordUpAtItsOwnGeneration) {
  Layer2Record record{};
  record.id = 0x10;
  EXPECT_EQ(plain(record), "ID: 0x10 (UF)");
  record.configGeneration = 2;
  EXPECT_EQ(plain(record), "ID: 0x10 (SF)");
  record.id = 0x12;
  EXPECT_EQ(plain(record), "ID: 0x12 (UF)");
  record.configGeneration = 1;
  EXPECT_EQ(plain(record), "ID: 0x12 (NA)");
}

}  // namespace
}  // namespace lindec
