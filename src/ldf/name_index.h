// A hash index over the names of one array of database records, so that a
// file with thousands of signals does not compare every name it reads with
// every name before it. Small arrays, the usual case, are searched one by
// one and never get an index; an index that cannot be allocated is given up,
// and the search falls back to one by one with the same results.
#pragma once

#include <cstdint>

#include "ldf/ldf_names.h"
#include "support/record_array.h"

namespace lindec {

struct NameIndex {
  RecordArray slots;  // uint32_t: element + 1, 0 for an empty slot; a power of two of them
  uint32_t entries;
};

// Arrays this long get an index.
constexpr uint32_t kNameIndexThreshold = 64;

// An index not yet built: nothing allocated.
void initNameIndex(NameIndex* index);

// FNV-1a over the name's stored form, its first kMaxNameLength characters,
// so that a longer name hashes like the record it finds.
uint32_t hashName(const char* name);

// Where `name` would be found: the element, or 0 when it is not in the
// index. Only for an index that is in use.
template <typename Record>
int findIndexed(const NameIndex* index, const RecordArray* array, const char* name,
                uint32_t* element) {
  const uint32_t mask = index->slots.capacity - 1;
  const auto* slots = reinterpret_cast<const uint32_t*>(index->slots.data);
  for (uint32_t slot = hashName(name) & mask;; slot = (slot + 1) & mask) {
    if (slots[slot] == 0) return 0;
    if (sameName(elementAt<Record>(array, slots[slot] - 1)->name, name)) {
      *element = slots[slot] - 1;
      return 1;
    }
  }
}

// 1 when the index answers lookups for the array.
inline bool nameIndexInUse(const NameIndex* index) {
  return index->slots.status == StatusOk && index->slots.capacity > 0;
}

// Takes note of the array's last element, building or growing the index
// when the array has reached the threshold.
template <typename Record>
void noteAppended(NameIndex* index, const RecordArray* array, HostOwner owner) {
  const uint32_t count = size(array);
  if (count < kNameIndexThreshold || index->slots.status == StatusMemoryExhausted) return;
  if (nameIndexInUse(index) && 2 * (index->entries + 1) <= index->slots.capacity) {
    auto* slots = reinterpret_cast<uint32_t*>(index->slots.data);
    const uint32_t mask = index->slots.capacity - 1;
    uint32_t slot = hashName(elementAt<Record>(array, count - 1)->name) & mask;
    while (slots[slot] != 0)
      slot = (slot + 1) & mask;
    slots[slot] = count;
    index->entries += 1;
    return;
  }
  // (Re)build at four times the records, so it stays at most half full.
  uint32_t capacity = 1;
  while (capacity < 4 * count)
    capacity *= 2;
  NameIndex fresh;
  if (!init(&fresh.slots, sizeof(uint32_t), capacity, owner) || !append(&fresh.slots, capacity)) {
    index->slots.status = StatusMemoryExhausted;  // search one by one from now on
    return;
  }
  auto* slots = reinterpret_cast<uint32_t*>(fresh.slots.data);
  for (uint32_t i = 0; i < capacity; ++i)
    slots[i] = 0;
  for (uint32_t element = 0; element < count; ++element) {
    uint32_t slot = hashName(elementAt<Record>(array, element)->name) & (capacity - 1);
    while (slots[slot] != 0)
      slot = (slot + 1) & (capacity - 1);
    slots[slot] = element + 1;
  }
  fresh.entries = count;
  *index = fresh;
}

}  // namespace lindec
