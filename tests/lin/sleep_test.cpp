/*
 * Pins down when isGoToSleep accepts a frame: the identifier must be the master request's, the
 * first data byte zero, and none of the error flags tried here may be set.
 */
#include "lin/sleep.h"

#include <gtest/gtest.h>

#include <vector>

#include "lin/frame_ids.h"

namespace lindec::lin {
namespace {

struct SleepCase {
  const char* name;
  uint8_t id;
  uint8_t flags;
  std::vector<uint8_t> data;
  bool goToSleep;
};

TEST(GoToSleep, AMasterRequestStartingWithZeroReceivedWhole) {
  // The cases that change only the identifier or the flags share these bytes, so a false result
  // there comes from that one change and not from the data.
  const std::vector<uint8_t> command = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const SleepCase cases[] = {
      {"the command", kMasterRequestId, 0, command, true},
      {"only its first byte counts", kMasterRequestId, 0, {0x00, 0x01}, true},
      {"a diagnostic request", kMasterRequestId, 0, {0x10, 0x06, 0xB2}, false},
      {"a slave response", kSlaveResponseId, 0, command, false},
      {"a header nobody answered", kMasterRequestId, Incomplete, {}, false},
      {"a response that broke off", kMasterRequestId, Incomplete, {0x00, 0xFF}, false},
      {"a checksum error", kMasterRequestId, ChecksumError, command, false},
      {"a framing error", kMasterRequestId, PhysicalBitError, command, false},
      {"a parity error", kMasterRequestId, PidError, command, false},
      {"bytes without a header", kMasterRequestId, Headerless, command, false},
  };
  for (const SleepCase& c : cases)
    EXPECT_EQ(isGoToSleep(c.id, c.flags, c.data), c.goToSleep) << c.name;
}

}  // namespace
}  // namespace lindec::lin
