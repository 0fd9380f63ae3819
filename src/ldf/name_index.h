// A hash index over the names of one array of database records, so that a
// file with thousands of signals does not compare every name it reads with
// every name before it. Small arrays are searched one by one and never get
// an index. The index lives in host memory like the records: when it cannot
// grow, the record that needed it is not added either.
#pragma once

#include <cstdint>

#include "ldf/ldf_names.h"
#include "support/record_array.h"

namespace lindec {

struct NameIndex {
  RecordArray slots;  // uint32_t: element + 1, 0 for an empty slot; a power of two of them
  uint32_t entries;
};

// Arrays this long get an index: a file with a score of nodes looks each
// of them up for every publisher and subscriber it names.
constexpr uint32_t kNameIndexThreshold = 16;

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
  return index->slots.capacity > 0;
}

// Takes note of the array's last element, building or growing the index
// when the array has reached the threshold. False, with the index as it
// was, when the index could not grow: the caller takes the element back.
template <typename Record>
bool noteAppended(NameIndex* index, const RecordArray* array, HostOwner owner) {
  const uint32_t count = size(array);
  if (count < kNameIndexThreshold) return true;
  if (nameIndexInUse(index) && 2 * (index->entries + 1) <= index->slots.capacity) {
    auto* slots = reinterpret_cast<uint32_t*>(index->slots.data);
    const uint32_t mask = index->slots.capacity - 1;
    uint32_t slot = hashName(elementAt<Record>(array, count - 1)->name) & mask;
    while (slots[slot] != 0)
      slot = (slot + 1) & mask;
    slots[slot] = count;
    index->entries += 1;
    return true;
  }
  // (Re)build at four times the records, so it stays at most half full.
  uint32_t capacity = 1;
  while (capacity < 4 * count)
    capacity *= 2;
  NameIndex fresh;
  if (!init(&fresh.slots, sizeof(uint32_t), capacity, owner) || !append(&fresh.slots, capacity)) {
    return false;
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
  return true;
}

}  // namespace lindec
