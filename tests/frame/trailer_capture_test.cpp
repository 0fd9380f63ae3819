// A real vehicle's trailer bus, decoded with the LDF written for it: every
// answered frame has a good checksum and every unanswered header is
// reported incomplete.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "capture/capture.h"
#include "cli/jitter_default.h"
#include "tests/frame/decode_pass_fixture.h"

namespace lindec {
namespace {

namespace fs = std::filesystem;

TEST(TrailerCaptureTest, AnsweredFramesCheckOutAndUnansweredHeadersAreIncomplete) {
  const fs::path session = fs::path(LINDEC_CAPTURES_DIR) / "TrailerController__TLIN_IDLE.sr";
  ASSERT_TRUE(fs::exists(session)) << "missing fixture " << session;
  capture::Capture capture;
  std::string error;
  ASSERT_TRUE(capture::readCapture(session.string(), {}, &capture, &error)) << error;

  DecodePass pass;
  ASSERT_TRUE(pass.run(LINDEC_FIXTURES_DIR "/ldf/trailer.ldf", capture.transitions,
                       cli::jitterDivisorForSamplePeriod(capture.samplePeriodNs), &error))
      << error;
  for (const std::string& line : pass.host().log())
    EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;

  // What layer 1 saw after each header's PID: the response bytes.
  std::map<int64_t, size_t> bytesAfterHeader;  // by break start
  int64_t header = -1;
  for (const Layer1Record& record : pass.layer1()) {
    if (record.kind == KindBreak) {
      header = record.startTime;
      bytesAfterHeader[header] = 0;
    } else if (record.kind == KindData && header >= 0) {
      ++bytesAfterHeader[header];
    }
  }

  const std::set<uint8_t> answered = {0x0F, 0x13, 0x29, 0x2A};
  const std::set<uint8_t> unanswered = {0x10, 0x11, 0x18, 0x19};
  std::map<uint8_t, int> seen;
  const std::vector<Layer2Record> frames = pass.layer2();
  ASSERT_EQ(frames.size(), 500u);  // one per header
  for (const Layer2Record& frame : frames) {
    SCOPED_TRACE("frame at " + std::to_string(frame.startTime) + " ns, id " +
                 std::to_string(frame.id));
    ++seen[frame.id];
    ASSERT_EQ(bytesAfterHeader.count(frame.startTime), 1u);
    if (answered.count(frame.id)) {
      EXPECT_EQ(frame.flags, 0) << pass.shown(frame);
      // PID, data bytes and checksum: nothing left over.
      EXPECT_EQ(bytesAfterHeader[frame.startTime], frame.dataCount + 2u);
    } else {
      EXPECT_TRUE(unanswered.count(frame.id));
      EXPECT_EQ(frame.flags, Incomplete) << pass.shown(frame);
      EXPECT_EQ(frame.dataCount, 0);
      EXPECT_EQ(bytesAfterHeader[frame.startTime], 1u);
    }
  }
  EXPECT_EQ(seen, (std::map<uint8_t, int>{{0x0F, 100},
                                          {0x10, 100},
                                          {0x11, 100},
                                          {0x13, 100},
                                          {0x18, 25},
                                          {0x19, 25},
                                          {0x29, 25},
                                          {0x2A, 25}}));
}

}  // namespace
}  // namespace lindec
