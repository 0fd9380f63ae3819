// The protected identifier: a frame identifier with its two parity bits.
#pragma once

#include <cstdint>

#include "protocol/frame_id.h"

namespace lindec {

// P0 is the even parity of ID0, ID1, ID2 and ID4; P1 the odd parity of
// ID1, ID3, ID4 and ID5.
inline constexpr uint8_t kParity0Bits = 0x17;
inline constexpr uint8_t kParity1Bits = 0x3A;
inline constexpr int kParity0Shift = 6;
inline constexpr int kParity1Shift = 7;

// The parity of `x`: 1 when an odd number of its bits are set.
constexpr uint8_t parityBit(uint8_t x) {
  x = static_cast<uint8_t>(x ^ (x >> 4));
  x = static_cast<uint8_t>(x ^ (x >> 2));
  x = static_cast<uint8_t>(x ^ (x >> 1));
  return x & 1;
}

// The protected identifier of the low six bits of `byte`. A received byte
// is a valid PID exactly when it equals its own protectedId.
constexpr uint8_t protectedId(uint8_t byte) {
  const uint8_t id = byte & kFrameIdMask;
  const uint8_t p0 = parityBit(id & kParity0Bits);
  const uint8_t p1 = parityBit(id & kParity1Bits) ^ 1;
  return static_cast<uint8_t>(p1 << kParity1Shift | p0 << kParity0Shift | id);
}

constexpr bool isValidPid(uint8_t byte) {
  return protectedId(byte) == byte;
}

}  // namespace lindec
