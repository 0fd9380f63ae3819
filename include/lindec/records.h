// The three record layouts exchanged with the host. Offsets are fixed and
// identical on 32- and 64-bit builds; address fields are sized for 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lindec {

// One break field, sync field or data byte. Registered with record size 32.
struct Layer1Record {
  int64_t startTime;  // falling edge (break, sync start bit, byte start bit)
  int64_t endTime;    // break/sync: rising edge; byte: end of the stop-bit window
  uint32_t kind;      // Layer1Kind
  uint32_t flags;     // Layer1Flags, data bytes only
  uint8_t value;      // data byte; 0 for break and sync
  uint8_t reserved[7];
};

enum Layer1Kind : uint32_t {
  KindBreak = 0,
  KindSync = 1,
  KindData = 2,
};

enum Layer1Flags : uint32_t {
  StopBitError = 0x01,       // the stop bit was dominant (or undefined)
  UndefinedBitValue = 0x02,  // an edge fell between 1/2 and 5/8 of a bit window
};

static_assert(sizeof(Layer1Record) == 32);
static_assert(offsetof(Layer1Record, startTime) == 0);
static_assert(offsetof(Layer1Record, endTime) == 8);
static_assert(offsetof(Layer1Record, kind) == 16);
static_assert(offsetof(Layer1Record, flags) == 20);
static_assert(offsetof(Layer1Record, value) == 24);
static_assert(offsetof(Layer1Record, reserved) == 25);

// One LIN frame, run of header-less bytes or failed header. Record size 48.
struct Layer2Record {
  int64_t startTime;
  int64_t endTime;
  uint32_t configGeneration;  // node-configuration generation when begun
  uint8_t flags;              // Layer2Flags
  uint8_t diagClass;          // DiagClass
  uint8_t reserved22[2];
  uint32_t text;  // text id: 0 none, else id - 1 indexes the instance's text table
  uint8_t id;     // frame identifier; with PidError the PID byte as received
  uint8_t reserved29;
  uint16_t dataCount;  // data bytes, checksum not counted
  // Up to eight bytes in place; above eight, `array` holds all dataCount
  // bytes in host memory. Read it only through frameData. A 32-bit build
  // clears `slot` before storing `array`, so the field's upper half is 0 as
  // it is on 64-bit builds, not the in-place bytes it held before.
  union {
    uint8_t bytes[8];
    uint8_t* array;
    uint64_t slot;
  } data;
  uint8_t checksum;  // received checksum byte, 0 when none
  uint8_t reserved41[7];
};

enum Layer2Flags : uint8_t {
  PhysicalBitError = 0x01,
  PidError = 0x02,
  Incomplete = 0x04,
  IdUndefined = 0x08,
  ChecksumError = 0x10,
  EventTriggeredMask = 0x60,
  EtNoFrames = 0x20,
  EtPidError = 0x40,
  EtFrameNotAssociated = 0x60,
  Headerless = 0x80,
};

enum DiagClass : uint8_t {
  DiagNone = 0,
  ConfigRequest = 1,
  ConfigRequestUndefined = 2,
  ConfigResponse = 3,
  NegativeResponse = 4,
  UnknownSideEffect = 5,
  UnexpectedResponse = 6,
  ResponseUndefined = 7,
  SingleFrame = 8,
  FirstFrame = 9,
  ConsecutiveFrame = 10,
  PciUnknown = 11,
};

static_assert(sizeof(Layer2Record) == 48);
static_assert(offsetof(Layer2Record, startTime) == 0);
static_assert(offsetof(Layer2Record, endTime) == 8);
static_assert(offsetof(Layer2Record, configGeneration) == 16);
static_assert(offsetof(Layer2Record, flags) == 20);
static_assert(offsetof(Layer2Record, diagClass) == 21);
static_assert(offsetof(Layer2Record, reserved22) == 22);
static_assert(offsetof(Layer2Record, text) == 24);
static_assert(offsetof(Layer2Record, id) == 28);
static_assert(offsetof(Layer2Record, reserved29) == 29);
static_assert(offsetof(Layer2Record, dataCount) == 30);
static_assert(offsetof(Layer2Record, data) == 32);
static_assert(sizeof(Layer2Record::data) == 8);
static_assert(offsetof(Layer2Record, checksum) == 40);
static_assert(offsetof(Layer2Record, reserved41) == 41);

// Where a layer-2 record's data bytes lie: the one rule every reader uses.
inline const uint8_t* frameData(const Layer2Record& record) {
  return record.dataCount > 8 ? record.data.array : record.data.bytes;
}

// One layer-3 item or idle marker. Record size 48.
struct Layer3Record {
  int64_t startTime;
  uint8_t flags;  // Layer3Flags
  uint8_t reserved9;
  uint16_t errorFrame;   // with PduSequenceError: 1-based frame number in the PDU
  uint32_t frame;        // frame index in the database, kNoFrame when none
  uint32_t node;         // node index, 0 when none (the master is never addressed)
  uint32_t recordCount;  // the item's layer-2 records
  union {
    const Layer2Record* records;  // the first of them; they are consecutive in the input
    uint64_t recordsSlot;         // keeps the field 8 bytes wide on 32-bit builds
  };
  uint8_t reserved32[16];
};

constexpr uint32_t kNoFrame = 0xFFFFFFFFu;

enum Layer3Flags : uint8_t {
  ItemError = 0x01,
  PduBroken = 0x02,
  PduSequenceError = 0x04,
  IdleMarker = 0x08,
  UnusedTraffic = 0x10,
};

static_assert(sizeof(Layer3Record) == 48);
static_assert(offsetof(Layer3Record, startTime) == 0);
static_assert(offsetof(Layer3Record, flags) == 8);
static_assert(offsetof(Layer3Record, reserved9) == 9);
static_assert(offsetof(Layer3Record, errorFrame) == 10);
static_assert(offsetof(Layer3Record, frame) == 12);
static_assert(offsetof(Layer3Record, node) == 16);
static_assert(offsetof(Layer3Record, recordCount) == 20);
static_assert(offsetof(Layer3Record, records) == 24);
static_assert(offsetof(Layer3Record, reserved32) == 32);

}  // namespace lindec
