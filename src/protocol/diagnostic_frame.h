// The eight data bytes of a LIN diagnostic frame: NAD, PCI, (R)SID and
// five service data bytes D1 to D5 as node configuration reads them, and
// the transport-layer fields that a first or consecutive frame carries.
#pragma once

#include <cstdint>

namespace lindec {

inline constexpr uint32_t kDiagnosticFrameBytes = 8;

// Byte positions. Two-byte values are least significant byte first.
inline constexpr uint32_t kNadByte = 0;  // node address
inline constexpr uint32_t kPciByte = 1;  // protocol control information
// The SID of a single frame; in a first frame the low byte of the length.
inline constexpr uint32_t kSidByte = 2;
inline constexpr uint32_t kFirstFrameLengthLowByte = 2;
inline constexpr uint32_t kFirstFrameSidByte = 3;
inline constexpr uint32_t kD1 = 3;
inline constexpr uint32_t kD2 = 4;
inline constexpr uint32_t kD3 = 5;
inline constexpr uint32_t kD4 = 6;
inline constexpr uint32_t kD5 = 7;

// NADs that address no single slave: 0 is the sleep command, 0x7E the
// functional NAD, and those above 0x7F are free for other uses. 0x7F, the
// wildcard, is kBroadcastNad (ldf/database_assignments.h).
inline constexpr uint8_t kSleepNad = 0x00;
inline constexpr uint8_t kFunctionalNad = 0x7E;

// The high nibble of the PCI byte is the transport frame type.
inline constexpr int kPciTypeShift = 4;
inline constexpr uint8_t kPciSingle = 0;
inline constexpr uint8_t kPciFirst = 1;
inline constexpr uint8_t kPciConsecutive = 2;
// The low nibble: a single frame's length, a first frame's length bits
// 11-8, a consecutive frame's sequence number.
inline constexpr uint8_t kPciLowNibble = 0x0F;
// PDU bytes a first frame carries (from the SID on), and each consecutive frame.
inline constexpr uint16_t kFirstFramePduBytes = 5;
inline constexpr uint16_t kConsecutiveFramePduBytes = 6;
// Consecutive frames number themselves modulo this.
inline constexpr uint16_t kSequenceNumbers = 16;

// Service identifiers of the node-configuration requests, and of their
// positive responses (request SID + kPositiveResponseOffset).
inline constexpr uint8_t kFirstConfigSid = 0xB0;
inline constexpr uint8_t kLastConfigSid = 0xB7;
inline constexpr uint8_t kFirstConfigRsid = 0xF0;
inline constexpr uint8_t kLastConfigRsid = 0xF7;
inline constexpr uint8_t kPositiveResponseOffset = 0x40;
inline constexpr uint8_t kSidAssignNad = 0xB0;
inline constexpr uint8_t kSidAssignFrameId = 0xB1;
inline constexpr uint8_t kSidReadById = 0xB2;
inline constexpr uint8_t kSidConditionalChangeNad = 0xB3;
inline constexpr uint8_t kSidDataDump = 0xB4;
inline constexpr uint8_t kSidAssignNadViaSnpd = 0xB5;
inline constexpr uint8_t kSidSaveConfiguration = 0xB6;
inline constexpr uint8_t kSidAssignFrameIdRange = 0xB7;
// A negative response: RSID kNegativeRsid, PCI kNegativeResponsePci, D1 the
// rejected SID, D2 the error code.
inline constexpr uint8_t kNegativeRsid = 0x7F;
inline constexpr uint8_t kNegativeResponsePci = 0x03;

}  // namespace lindec
