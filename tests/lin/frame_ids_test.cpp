#include "lin/frame_ids.h"

#include <gtest/gtest.h>

namespace lindec::lin {
namespace {

struct PidCase {
  uint8_t id;
  uint8_t pid;
};

// The single-bit identifiers show each identifier bit's part in both parity
// bits; the rest are identifiers with well-known protected forms.
TEST(ProtectedId, AddsBothParityBits) {
  const PidCase cases[] = {
      {0x00, 0x80}, {0x01, 0xC1}, {0x02, 0x42}, {0x04, 0xC4}, {0x08, 0x08},
      {0x10, 0x50}, {0x20, 0x20}, {0x3C, 0x3C}, {0x3D, 0x7D}, {0x3F, 0xBF},
  };
  for (const PidCase& c : cases) {
    EXPECT_EQ(protectedId(c.id), c.pid) << "id " << int{c.id};
    // A received byte's parity bits do not change what it stands for.
    EXPECT_EQ(protectedId(static_cast<uint8_t>(c.id | 0xC0)), c.pid) << "id " << int{c.id};
  }
}

// Of the 256 bytes exactly the 64 protected forms pass, each standing for
// the identifier in its low six bits.
TEST(ProtectedId, ValidExactlyForTheProtectedForms) {
  int valid = 0;
  for (unsigned byte = 0; byte <= 0xFF; ++byte) {
    const auto b = static_cast<uint8_t>(byte);
    if (!isValidPid(b)) continue;
    ++valid;
    EXPECT_EQ(b, protectedId(b & kFrameIdMask));
  }
  EXPECT_EQ(valid, 64);
}

TEST(ReceivedPid, TheByteAsReceivedOnlyWhenItsParityFailed) {
  EXPECT_EQ(receivedPid(0x10, 0), 0x50);
  EXPECT_EQ(receivedPid(0x10, ChecksumError | Incomplete), 0x50);
  EXPECT_EQ(receivedPid(0xD0, PidError), 0xD0);
}

TEST(FrameIds, DiagnosticAndReservedIdentifiers) {
  for (unsigned id = 0; id <= kMaxFrameId; ++id) {
    SCOPED_TRACE(id);
    const auto i = static_cast<uint8_t>(id);
    EXPECT_EQ(isDiagnosticId(i), id == 0x3C || id == 0x3D);
    EXPECT_EQ(isReservedId(i), id >= 0x3E);
  }
}

}  // namespace
}  // namespace lindec::lin
