// How layer 3 reads the transport-layer fields of a diagnostic frame's
// data bytes (their positions: protocol/diagnostic_frame.h).
#pragma once

#include <cstdint>

#include "lindec/records.h"
#include "protocol/diagnostic_frame.h"

namespace lindec {

// Data byte `index` of the record, or 0 beyond the bytes it holds.
inline uint8_t dataByte(const Layer2Record& record, uint32_t index) {
  return index < record.dataCount ? frameData(record)[index] : 0;
}

// The length a first frame announces: PCI bits 3-0 are its bits 11-8.
inline uint16_t firstFrameLength(const Layer2Record& record) {
  return static_cast<uint16_t>((dataByte(record, kPciByte) & kPciLowNibble) * 256 +
                               dataByte(record, kFirstFrameLengthLowByte));
}

}  // namespace lindec
