/*
 * Checks linChecksum against a table of values worked out by hand, covering both models, carries
 * and empty data. A mismatch prints the name of its case.
 */
#include "lin/checksum.h"

#include <gtest/gtest.h>

#include <vector>

namespace lindec::lin {
namespace {

struct ChecksumCase {
  const char* name;
  ChecksumModel model;
  uint8_t pid;
  std::vector<uint8_t> data;
  uint8_t expected;
};

TEST(LinChecksum, MatchesHandComputedValues) {
  // The expected byte is the inverted sum with each carry added back in: 4A + 55 = 9F, + 93 = 132
  // becomes 33, + E5 = 118 becomes 19, inverted E6. Enhanced sums the pid too: 19 + 50 = 69,
  // inverted 96.
  const ChecksumCase cases[] = {
      {"classic ignores the pid", ChecksumModel::Classic, 0xC1, {0x01, 0x02, 0x03}, 0xF9},
      {"enhanced adds the pid", ChecksumModel::Enhanced, 0xC1, {0x01, 0x02, 0x03}, 0x38},
      {"classic frame with carries", ChecksumModel::Classic, 0x50, {0x4A, 0x55, 0x93, 0xE5}, 0xE6},
      {"enhanced frame with carries",
       ChecksumModel::Enhanced,
       0x50,
       {0x4A, 0x55, 0x93, 0xE5},
       0x96},
      {"carry wraps into bit 0", ChecksumModel::Classic, 0, {0xFF, 0x01}, 0xFE},
      {"carry out of an exact 0x100", ChecksumModel::Classic, 0, {0x80, 0x80}, 0xFE},
      {"carry out of the pid sum", ChecksumModel::Enhanced, 0xC1, {0xC0}, 0x7D},
      {"a carry at every byte", ChecksumModel::Classic, 0, std::vector<uint8_t>(8, 0xFF), 0x00},
      {"no data, classic", ChecksumModel::Classic, 0x50, {}, 0xFF},
      {"no data, enhanced", ChecksumModel::Enhanced, 0x50, {}, 0xAF},
  };
  for (const ChecksumCase& c : cases) {
    EXPECT_EQ(linChecksum(c.model, c.pid, c.data), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace lindec::lin
