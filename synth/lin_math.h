// Identifier parity and checksums computed on their own, so that tests can
// check the decoder's arithmetic against a second implementation.
#pragma once

#include <cstdint>
#include <span>

namespace lindec::synth {

// The highest frame identifier: identifiers are six bits wide.
inline constexpr uint8_t kMaxFrameId = 0x3F;

// Identifiers of the diagnostic request and response frames. Their
// checksum is always classic, whatever the cluster uses otherwise;
// linChecksum leaves that choice to the caller.
inline constexpr uint8_t kMasterRequestId = 0x3C;
inline constexpr uint8_t kSlaveResponseId = 0x3D;

// The identifier with its two parity bits on top:
//   bit 6 = ID0 ^ ID1 ^ ID2 ^ ID4, bit 7 = !(ID1 ^ ID3 ^ ID4 ^ ID5).
// Throws std::invalid_argument when id is above kMaxFrameId.
uint8_t protectedId(uint8_t id);

enum class ChecksumModel {
  Classic,   // data bytes only
  Enhanced,  // protected identifier and data bytes
};

// The checksum byte sent after the data: the eight-bit sum with every carry
// added back into the low byte, inverted. `pid` is the protected identifier
// and is ignored by the classic model. Any number of bytes is accepted, so
// that oversized responses can be rendered too.
uint8_t linChecksum(ChecksumModel model, uint8_t pid, std::span<const uint8_t> data);

}  // namespace lindec::synth
