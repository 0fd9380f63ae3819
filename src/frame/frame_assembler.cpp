/*
 * Zeroes a run's state and hands out the host's output slots one at a time, `recordCount` choosing
 * the slot.
 */
#include "frame/frame_assembler.h"

#include <cstring>

namespace lindec {

namespace {

constexpr int32_t kOutputFull = -1;

}  // namespace

int initAssembler(FrameAssembler* assembler, Layer2Record* outputBase, int32_t capacity,
                  HostOwner owner) {
  std::memset(assembler, 0, sizeof(*assembler));
  assembler->state = Idle;
  assembler->capacity = capacity;
  assembler->outputBase = outputBase;
  return init(&assembler->overflow, 1, kInitialOverflowCapacity, owner);
}

int32_t beginRecord(FrameAssembler* assembler) {
  assembler->recordCount += 1;
  assembler->frame = nullptr;
  assembler->checksumTaken = 0;
  if (assembler->recordCount > assembler->capacity) return kOutputFull;
  // The count is already raised here, so the first record (count 1) takes slot 0; with capacity 2
  // the second takes slot 1 and a third call has already returned.
  Layer2Record* record = assembler->outputBase + (assembler->recordCount - 1);
  std::memset(record, 0, sizeof(*record));
  record->configGeneration = assembler->configGeneration;
  assembler->output = record;
  assembler->recordOpen = 1;
  return 1;
}

}  // namespace lindec
