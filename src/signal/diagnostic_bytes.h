// Where layer 3 finds the LIN transport-layer fields in a diagnostic
// frame's data bytes.
#pragma once

#include <cstdint>

#include "lindec/records.h"

namespace lindec {

inline constexpr uint32_t kNadByte = 0;  // node address
inline constexpr uint32_t kPciByte = 1;  // protocol control information
// The SID of a single frame; in a first frame the low byte of the length.
inline constexpr uint32_t kSidByte = 2;
inline constexpr uint32_t kFirstFrameLengthLowByte = 2;
inline constexpr uint32_t kFirstFrameSidByte = 3;

inline constexpr uint8_t kPciLowNibble = 0x0F;
// PDU bytes a first frame carries (from the SID on), and each consecutive frame.
inline constexpr uint16_t kFirstFramePduBytes = 5;
inline constexpr uint16_t kConsecutiveFramePduBytes = 6;
// Consecutive frames number themselves modulo this.
inline constexpr uint16_t kSequenceNumbers = 16;

// The NAD of the go-to-sleep command.
inline constexpr uint8_t kSleepNad = 0x00;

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
