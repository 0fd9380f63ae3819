// The state of one layer-2 run. It lives only during one call of
// decodeFrames: nothing of it carries over into the next run.
#pragma once

#include <cstdint>

#include "frame/frame_id_cache.h"
#include "lindec/records.h"
#include "protocol/diagnostic_frame.h"
#include "support/record_array.h"

namespace lindec {

struct LdfFrame;

enum AssemblerState : uint32_t {
  Idle = 0,
  BreakSeen = 1,
  SyncSeen = 2,
  InFrame = 3,
  HeaderlessData = 4,
};

// Data bytes a Layer2Record holds in place; the rest wait in `overflow`.
inline constexpr uint16_t kInPlaceDataBytes = sizeof(Layer2Record::data);
// The most data bytes one record counts. A longer header-less run goes on
// in a new header-less record.
inline constexpr uint16_t kMaxDataCount = UINT16_MAX;
inline constexpr uint32_t kInitialOverflowCapacity = 64;

// Up to `overflow`, the run state that completion and node-configuration
// tracking share with assembly; the last three fields serve assembly only.
struct FrameAssembler {
  uint32_t state;             // AssemblerState
  int32_t recordCount;        // records begun so far in this run: the run's result
  int32_t capacity;           // output capacity in records, as the host passed it
  const Layer1Record* input;  // the record being handled
  // The record begun last; null before the first. (A pointer one slot
  // before the output base would not be a valid pointer.)
  Layer2Record* output;
  // The open record's frame; none for header-less records, PID errors and
  // undefined identifiers.
  LdfFrame* frame;
  // 0 at the start of each run; advanced only by node-configuration tracking.
  uint32_t configGeneration;
  uint8_t runningChecksum;
  uint8_t checksumTaken;  // the open record's checksum byte has been received
  int64_t frameStart;     // start time of the open record
  int64_t frameEnd;       // end time of the last layer-1 record taken into it
  // The last accepted node-configuration request: a copy of its data bytes,
  // meaningful while `requestPending` is 1. Every request replaces it.
  uint8_t pendingRequest[kDiagnosticFrameBytes];
  uint8_t requestPending;
  RecordArray overflow;      // data bytes 9 and up of the open record, in order
  Layer2Record* outputBase;  // the host's first output slot
  uint8_t recordOpen;        // a record is begun and not yet completed
  FrameIdCache frameIds;     // identifyFrame's remembered lookups
};

// Sets every field to 0 or none and creates `overflow` through `owner`.
// 0 when the array cannot be created.
int initAssembler(FrameAssembler* assembler, Layer2Record* outputBase, int32_t capacity,
                  HostOwner owner);

// Opens the next record: cleared, carrying the current configGeneration.
// Returns 1, or -1 (writing nothing) when as many records as the capacity
// allows have been begun already. `runningChecksum` is left to identifyFrame.
int32_t beginRecord(FrameAssembler* assembler);

}  // namespace lindec
