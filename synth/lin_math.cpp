/*
 * Derives the parity bits of an identifier and the checksum of a response as pure functions, the
 * checksum taking a pid the caller has already protected.
 */
#include "synth/lin_math.h"

#include <stdexcept>

namespace lindec::synth {

namespace {

constexpr int kParity0Bit = 6;
constexpr int kParity1Bit = 7;
constexpr unsigned kByteMask = 0xFF;

unsigned idBit(uint8_t id, int n) {
  return (id >> n) & 1u;
}

}  // namespace

uint8_t protectedId(uint8_t id) {
  if (id > kMaxFrameId) throw std::invalid_argument("frame identifier above 0x3F");
  const unsigned p0 = idBit(id, 0) ^ idBit(id, 1) ^ idBit(id, 2) ^ idBit(id, 4);
  const unsigned p1 = 1u ^ idBit(id, 1) ^ idBit(id, 3) ^ idBit(id, 4) ^ idBit(id, 5);
  return static_cast<uint8_t>(id | (p0 << kParity0Bit) | (p1 << kParity1Bit));
}

uint8_t linChecksum(ChecksumModel model, uint8_t pid, std::span<const uint8_t> data) {
  unsigned sum = model == ChecksumModel::Enhanced ? pid : 0u;
  for (const uint8_t byte : data) {
    // sum is at most 0xFF here, so one subtraction is enough: 0xF0 + 0x20 = 0x110 becomes 0x11.
    sum += byte;
    // A carry out of the low byte wraps round into bit 0.
    if (sum > kByteMask) sum -= kByteMask;
  }
  return static_cast<uint8_t>(~sum & kByteMask);
}

}  // namespace lindec::synth
