// Identifier parity and the LIN sum, against known values and against the
// synthesiser's independent implementation.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "frame/checksum.h"
#include "frame/protected_id.h"
#include "ldf/database.h"
#include "synth/lin_math.h"

namespace lindec {
namespace {

TEST(ProtectedIdTest, GivesTheParityBitsOfKnownIdentifiers) {
  struct Known {
    uint8_t id;
    uint8_t pid;
  };
  // The diagnostic pair and the identifiers of a real trailer bus.
  for (Known k : {Known{0x00, 0x80}, Known{0x3C, 0x3C}, Known{0x3D, 0x7D}, Known{0x0F, 0xCF},
                  Known{0x10, 0x50}, Known{0x11, 0x11}, Known{0x13, 0xD3}, Known{0x18, 0xD8},
                  Known{0x19, 0x99}, Known{0x29, 0xE9}, Known{0x2A, 0x6A}, Known{0x3F, 0xBF}}) {
    EXPECT_EQ(protectedId(k.id), k.pid) << "id " << int(k.id);
    // The parity bits of the byte are replaced, whatever they were.
    EXPECT_EQ(protectedId(static_cast<uint8_t>(k.id | 0xC0)), k.pid);
  }
}

TEST(ProtectedIdTest, ExactlyOneValidPidPerIdentifier) {
  std::vector<int> valid;
  for (int b = 0; b < 256; ++b) {
    if (isValidPid(static_cast<uint8_t>(b))) valid.push_back(b);
  }
  ASSERT_EQ(valid.size(), 64u);
  for (int b : valid)
    EXPECT_EQ(b, synth::protectedId(static_cast<uint8_t>(b & kFrameIdMask)));
}

TEST(ParityBitTest, IsOneForAnOddNumberOfSetBits) {
  for (int x = 0; x < 256; ++x)
    EXPECT_EQ(parityBit(static_cast<uint8_t>(x)), __builtin_popcount(x) & 1) << x;
}

uint8_t checksumOf(uint8_t model, uint8_t pid, const std::vector<uint8_t>& data) {
  uint8_t sum = checksumStart(model, pid);
  for (uint8_t b : data)
    sum = addChecksumByte(sum, b);
  return expectedChecksum(sum);
}

TEST(ChecksumTest, WorkedValues) {
  struct Case {
    uint8_t model;
    uint8_t pid;
    std::vector<uint8_t> data;
    uint8_t checksum;
  };
  const Case cases[] = {
      {ChecksumClassic, 0x50, {0x01, 0x02}, 0xFC},
      {ChecksumEnhanced, 0x50, {0xFF, 0x01}, 0xAE},  // 0x50 + 0xFF carries into 0x50
      {ChecksumClassic, 0x50, {0xFF, 0xFF}, 0x00},   // a carry on every byte
      {ChecksumUnset, 0x50, {0xFF, 0x01}, 0xAE},     // an unset model is enhanced
      {ChecksumEnhanced, 0xCF, {0x00}, 0x30},        // the trailer bus's light state
      {ChecksumClassic, 0x3C, {}, 0xFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(checksumOf(c.model, c.pid, c.data), c.checksum) << "model " << int(c.model);
}

TEST(ChecksumTest, AgreesWithTheSynthesiserOnRandomFrames) {
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    const uint8_t pid = synth::protectedId(static_cast<uint8_t>(random() % 64));
    std::vector<uint8_t> data(random() % 9);
    for (auto& b : data)
      b = static_cast<uint8_t>(random());
    EXPECT_EQ(checksumOf(ChecksumClassic, pid, data),
              synth::linChecksum(synth::ChecksumModel::Classic, pid, data));
    EXPECT_EQ(checksumOf(ChecksumEnhanced, pid, data),
              synth::linChecksum(synth::ChecksumModel::Enhanced, pid, data));
  }
}

}  // namespace
}  // namespace lindec
