// The state of one layer-3 run and the two operations that open output
// records. It lives only during one call of decodeItems.
#pragma once

#include <cstdint>

#include "lindec/records.h"

namespace lindec {

struct LdfDatabase;

inline constexpr uint32_t kFrameIdCount = 64;

// Frame lookups of one run, per 6-bit identifier, for one generation. The
// database does not change during a layer-3 run, so an answer holds until
// the generation moves.
struct ItemFrameCache {
  uint32_t generation;
  uint8_t asked[kFrameIdCount];    // 1: frames[id] is findFrameById's answer
  uint32_t frames[kFrameIdCount];  // the frame index, or kNoFrame
};

struct ItemAssembler {
  const Layer2Record* input;    // the current input record
  Layer3Record* output;         // the record begun last; null before the first
  Layer3Record* outputBase;     // the host's first output slot
  uint32_t frame;               // frame of the current input record, or kNoFrame
  uint8_t pduOpen;              // a first frame is waiting for consecutive frames
  uint16_t cfCounter;           // number within the open PDU of the last frame taken (FF = 1)
  uint16_t pduRemaining;        // PDU bytes still expected
  uint32_t recordCount;         // records begun, the current one included
  uint32_t capacity;            // output capacity in records
  uint32_t pollCounter;         // input records since the last cancellation poll
  const LdfDatabase* database;  // may be null: then nothing is found
  ItemFrameCache frames;
};

// Every field 0 or none; no record begun yet.
void initItemAssembler(ItemAssembler* assembler, Layer3Record* outputBase, int32_t capacity,
                       const LdfDatabase* database);

// Opens the next output record, cleared: no flags, time 0, no frame, no node
// and no layer-2 records. Returns 1, or -1 (writing nothing) when the
// capacity is used up.
int32_t beginItem(ItemAssembler* assembler);

// Ends the current item: the next record becomes an idle marker at `time`
// and the one after it is opened for the next item. 1, or -1 as beginItem.
int32_t closeItem(ItemAssembler* assembler, int64_t time);

// The frame that holds `id` at `generation`, or kNoFrame.
uint32_t itemFrameById(ItemAssembler* assembler, uint8_t id, uint32_t generation);

}  // namespace lindec
