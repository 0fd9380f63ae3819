// Event-triggered frames: the response's first byte is the PID of the
// associated frame that answered, checked when the frame is completed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/protected_id.h"
#include "tests/frame/layer2_fixture.h"

namespace lindec {
namespace {

struct EtCase {
  const char* name;
  uint8_t id;  // 0x3A has associated frames, 0x3B none
  std::vector<uint8_t> data;
  bool badChecksum;
  bool cutShort;  // the next break comes after the first byte
  uint8_t flags;
  const char* shown;
};

class EventTriggeredTest : public Layer2Test, public testing::WithParamInterface<EtCase> {
 protected:
  void SetUp() override {
    Layer2Test::SetUp();
    const uint32_t left = addFrame("LeftEvent", 0x22, 2);
    const uint32_t right = addFrame("RightEvent", 0x23, 2);
    addFrame("Other", 0x24, 2);
    addEventTriggered("Collision", 0x3A, {left, right});
    addEventTriggered("Lonely", 0x3B, {});
  }
};

TEST_P(EventTriggeredTest, ChecksTheFirstByteAgainstTheAssociatedFrames) {
  const EtCase& c = GetParam();
  Layer1Script script;
  const uint8_t pid = protectedId(c.id);
  if (c.cutShort) {
    script.header(pid).byte(c.data[0]).brk().sync();
  } else {
    script.frame(c.id, c.data);
    if (c.badChecksum) {
      Layer1Script corrupted;
      for (size_t i = 0; i + 1 < script.size(); ++i)
        corrupted.field(script[i].kind, script[i].value);
      corrupted.byte(static_cast<uint8_t>(script[script.size() - 1].value ^ 0x01));
      script = corrupted;
    }
  }
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 1);
  EXPECT_EQ(out.records[0].flags, c.flags);
  EXPECT_EQ(out.records[0].id, c.id);  // the event-triggered frame's own identifier
  EXPECT_EQ(plain(out.records[0]), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Responses, EventTriggeredTest,
    testing::Values(
        EtCase{"AssociatedFrame", 0x3A, {0xA3, 0x05}, false, false, 0, "ID: 0x3A (ET), 0xA3, 0x05"},
        EtCase{"NotAssociated",
               0x3A,
               {0x64, 0x05},
               false,
               false,
               EtFrameNotAssociated,
               "ID: 0x3A (ET), 0x64, 0x05    Frame ID (0x24) not added to event triggered frame! "},
        EtCase{"NamesNoFrame",
               0x3A,
               {0x25, 0x05},
               false,
               false,
               EtFrameNotAssociated,
               "ID: 0x3A (ET), 0x25, 0x05    Frame ID (0x25) not added to event triggered frame! "},
        EtCase{"NotAValidPid",
               0x3A,
               {0x01, 0x05},
               false,
               false,
               EtPidError,
               "ID: 0x3A (ET), 0x01, 0x05    Event triggered frame PID (0x01) error! "},
        EtCase{"NoAssociatedFrames",
               0x3B,
               {},
               false,
               false,
               EtNoFrames,
               "ID: 0x3B (ET)    Event triggered frame has no triggered frame defined! "},
        // A bad checksum does not stop the check; a short response does.
        EtCase{"BadChecksumStillChecked",
               0x3A,
               {0x64, 0x05},
               true,
               false,
               ChecksumError | EtFrameNotAssociated,
               "ID: 0x3A (ET), 0x64, 0x05    Checksum eror! Frame ID (0x24) not added to event "
               "triggered frame! "},
        EtCase{"BadChecksumGoodFrame",
               0x3A,
               {0xA3, 0x05},
               true,
               false,
               ChecksumError,
               "ID: 0x3A (ET), 0xA3, 0x05    Checksum eror! "},
        EtCase{"IncompleteNotChecked",
               0x3A,
               {0x01},
               false,
               true,
               Incomplete,
               "ID: 0x3A (ET), 0x01    Frame incomplete, 1 data byte(s) + checksum are "
               "missing! "}),
    [](const testing::TestParamInfo<EtCase>& info) { return info.param.name; });

// A header nobody answers, before the next header or at the end of the
// input, is an empty slot: complete, with nothing to remark. So is one of
// a frame without associated frames, whose response would be a checksum.
TEST_F(EventTriggeredTest, AnUnansweredHeaderIsAnEmptySlot) {
  Layer1Script script;
  script.header(protectedId(0x3A));
  script.frame(0x22, {0x01, 0x02});
  script.header(protectedId(0x3B));
  script.header(protectedId(0x3A));
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 4);
  const char* shown[] = {"ID: 0x3A (ET)", "ID: 0x22 (UF), 0x01, 0x02", "ID: 0x3B (ET)",
                         "ID: 0x3A (ET)"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out.records[i].flags, 0);
    EXPECT_EQ(plain(out.records[i]), shown[i]);
  }
  EXPECT_EQ(out.records[0].dataCount, 0);
}

}  // namespace
}  // namespace lindec
