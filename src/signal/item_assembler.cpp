/*
 * Opens layer-3 output records one after another in the host's array and resolves frame
 * identifiers for one run. initItemAssembler must run first; beginItem then hands out slots until
 * the capacity is reached, and closeItem is built from two beginItem calls. Frame lookups go
 * through a cache that is valid for one generation at a time.
 */
#include "signal/item_assembler.h"

#include <cstring>

#include "ldf/database_assignments.h"

namespace lindec {

void initItemAssembler(ItemAssembler* assembler, Layer3Record* outputBase, int32_t capacity,
                       const LdfDatabase* database) {
  std::memset(assembler, 0, sizeof *assembler);
  assembler->outputBase = outputBase;
  assembler->capacity = capacity > 0 ? static_cast<uint32_t>(capacity) : 0;
  assembler->frame = kNoFrame;
  assembler->database = database;
}

int32_t beginItem(ItemAssembler* assembler) {
  if (assembler->recordCount >= assembler->capacity) return -1;
  Layer3Record* record = assembler->outputBase + assembler->recordCount;
  ++assembler->recordCount;
  assembler->output = record;
  std::memset(record, 0, sizeof *record);
  record->frame = kNoFrame;
  return 1;
}

int32_t closeItem(ItemAssembler* assembler, int64_t time) {
  // With one slot left the marker is still written, and the second beginItem returns -1 with
  // output left on the marker.
  const int32_t marker = beginItem(assembler);
  if (marker != 1) return marker;
  assembler->output->flags = IdleMarker;
  assembler->output->startTime = time;
  return beginItem(assembler);
}

namespace {

uint32_t lookUpFrame(const LdfDatabase* database, uint8_t id, uint32_t generation) {
  uint32_t index = kNoFrame;
  if (database != nullptr) findFrameById(database, id, generation, &index);
  return index;
}

}  // namespace

uint32_t itemFrameById(ItemAssembler* assembler, uint8_t id, uint32_t generation) {
  // Identifiers from 64 up have no slot in the cache.
  if (id >= kFrameIdCount) return lookUpFrame(assembler->database, id, generation);
  ItemFrameCache& cache = assembler->frames;
  if (cache.generation != generation) {
    std::memset(cache.asked, 0, sizeof cache.asked);
    cache.generation = generation;
  }
  if (cache.asked[id] == 0) {
    cache.frames[id] = lookUpFrame(assembler->database, id, generation);
    cache.asked[id] = 1;
  }
  return cache.frames[id];
}

}  // namespace lindec
