// A signal's bits as LIN packs them into a frame's data bytes: bit j of the
// signal (bit 0 the least significant) is data bit offset + j, and data bit
// b is bit b mod 8 of data byte b div 8.
#pragma once

#include <cstdint>

namespace lindec {

// A signal spans at most 255 bits: 32 value bytes.
inline constexpr uint32_t kMaxValueBytes = 32;
// Signals of up to this many bits have a raw value and logical or physical rules.
inline constexpr uint32_t kRawValueBits = 16;

inline constexpr uint32_t valueByteCount(uint32_t sizeBits) {
  return (sizeBits + 7) / 8;
}

// Fills the signal's value bytes (value byte i holding signal bits 8i to
// 8i + 7, the bits beyond sizeBits zero) from `data`, which must hold every
// data bit up to offset + sizeBits - 1. `value` has room for
// valueByteCount(sizeBits) bytes.
constexpr void extractValueBytes(const uint8_t* data, uint32_t offset, uint32_t sizeBits,
                                 uint8_t* value) {
  const uint32_t count = valueByteCount(sizeBits);
  const uint32_t shift = offset % 8;
  const uint8_t* from = data + offset / 8;
  // The last data byte the signal touches; no byte beyond it is read.
  const uint32_t lastByte = sizeBits == 0 ? 0 : (shift + sizeBits - 1) / 8;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t bits = from[i] >> shift;
    if (shift != 0 && i + 1 <= lastByte) bits |= static_cast<uint32_t>(from[i + 1]) << (8 - shift);
    value[i] = static_cast<uint8_t>(bits);
  }
  const uint32_t tail = sizeBits % 8;
  if (tail != 0) value[count - 1] &= static_cast<uint8_t>((1u << tail) - 1);
}

// Value byte 0 plus 256 times value byte 1, either 0 when absent.
constexpr uint16_t rawValue(const uint8_t* value, uint32_t sizeBits) {
  const uint32_t count = valueByteCount(sizeBits);
  const uint32_t low = count > 0 ? value[0] : 0;
  const uint32_t high = count > 1 ? value[1] : 0;
  return static_cast<uint16_t>(low + 256 * high);
}

}  // namespace lindec
