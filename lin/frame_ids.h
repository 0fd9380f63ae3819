// Frame identifiers and their protected form.
#pragma once

#include <cstdint>

#include "lindec/records.h"

namespace lindec::lin {

// Identifiers are six bits wide; the two bits above them carry parity.
inline constexpr uint8_t kFrameIdMask = 0x3F;
inline constexpr uint8_t kMaxFrameId = 0x3F;

// The diagnostic request and response frames. Their checksum is always
// classic and their response eight bytes, whatever the cluster uses
// otherwise; the two identifiers above them are reserved.
inline constexpr uint8_t kMasterRequestId = 0x3C;
inline constexpr uint8_t kSlaveResponseId = 0x3D;

// A response carries one to eight data bytes, then the checksum.
inline constexpr uint8_t kMinDataBytes = 1;
inline constexpr uint8_t kMaxDataBytes = 8;

constexpr bool isDiagnosticId(uint8_t id) {
  return id == kMasterRequestId || id == kSlaveResponseId;
}

constexpr bool isReservedId(uint8_t id) {
  return id > kSlaveResponseId && id <= kMaxFrameId;
}

// The protected identifier of the low six bits of `byte`, parity on top:
//   bit 6 = ID0 ^ ID1 ^ ID2 ^ ID4, bit 7 = !(ID1 ^ ID3 ^ ID4 ^ ID5).
// Any byte is taken, so that a received one can be checked against it.
constexpr uint8_t protectedId(uint8_t byte) {
  const unsigned id = byte & kFrameIdMask;
  auto bit = [id](int n) { return (id >> n) & 1u; };
  const unsigned p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
  const unsigned p1 = 1u ^ bit(1) ^ bit(3) ^ bit(4) ^ bit(5);
  return static_cast<uint8_t>(id | p0 << 6 | p1 << 7);
}

// Whether a received identifier byte has both parity bits right.
constexpr bool isValidPid(uint8_t byte) {
  return protectedId(byte) == byte;
}

// The identifier byte a header's layer-2 record stands for: the byte as
// received when its parity failed (the record keeps it whole), else the
// protected form of the record's identifier.
constexpr uint8_t receivedPid(uint8_t recordId, uint8_t layer2Flags) {
  return (layer2Flags & PidError) != 0 ? recordId : protectedId(recordId);
}

}  // namespace lindec::lin
