// The LIN checksum: the eight-bit sum with end-around carry, sent inverted.
#pragma once

#include <cstdint>

namespace lindec {

// The sum after adding `byte`: modulo 256, with a carry added back in.
constexpr uint8_t addChecksumByte(uint8_t sum, uint8_t byte) {
  const uint8_t added = static_cast<uint8_t>(sum + byte);
  return added < byte ? static_cast<uint8_t>(added + 1) : added;
}

// Where a frame's sum starts: 0 for the classic model (data bytes only);
// for every other model, an unset one included, the protected identifier
// as received (the enhanced model).
uint8_t checksumStart(uint8_t checksumModel, uint8_t pid);

// The checksum byte a sender puts after the bytes summed in `sum`.
constexpr uint8_t expectedChecksum(uint8_t sum) {
  return static_cast<uint8_t>(~sum);
}

}  // namespace lindec
