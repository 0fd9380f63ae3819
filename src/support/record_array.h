// A growable array of fixed-size elements with a consumed-prefix offset:
// the one container of the plug-in. It serves as an indexable table, as an
// append buffer and as a first-in-first-out byte queue. Storage comes from
// the owner's host and is never given back; replaced storage is abandoned.
#pragma once

#include <cstdint>

#include "support/container_status.h"
#include "support/host_memory.h"

namespace lindec {

struct RecordArray {
  HostOwner owner;
  uint32_t status;  // ContainerStatus
  uint8_t* data;
  uint32_t head;  // storage index of the first live element
  uint32_t count;
  uint32_t capacity;
  uint32_t elementSize;
};

// Allocates room for `capacity` elements. 1 on success; 0 with status
// "memory exhausted" otherwise.
int init(RecordArray* array, uint32_t elementSize, uint32_t capacity, HostOwner owner);
// Disables the array and abandons its storage.
void release(RecordArray* array);
const char* statusText(const RecordArray* array);

inline uint32_t size(const RecordArray* array) {
  return array->count;
}
inline void clear(RecordArray* array) {
  array->head = 0;
  array->count = 0;
}

// Element `index` and the n - 1 after it, or null unless n >= 1 and they
// all are live.
void* range(const RecordArray* array, uint32_t index, uint32_t n);
inline void* at(const RecordArray* array, uint32_t index) {
  return range(array, index, 1);
}
// Copies n live elements from `index` on; 0 when they are not all live.
int copyOut(const RecordArray* array, void* destination, uint32_t index, uint32_t n);
// Drops up to n elements from the front and returns how many it dropped.
uint32_t consume(RecordArray* array, uint32_t n);
// Moves the live elements to the start of the storage; 0 when already there.
int compact(RecordArray* array);
// Grows the storage by doubling until it holds `minimum` elements (twice
// the capacity when `minimum` is 0). The elements survive a failure.
int grow(RecordArray* array, uint32_t minimum);
// Room for n elements after the live ones, compacting or growing as
// needed; null when memory ran out. The count is unchanged.
void* reserve(RecordArray* array, uint32_t n);
// reserve, then counts the n (uninitialised) elements as live.
void* append(RecordArray* array, uint32_t n);
int appendCopy(RecordArray* array, const void* source, uint32_t n);
inline int isFull(const RecordArray* array) {
  return array->count == array->capacity;
}

// Writes up to `*room` elements at `tail`, stores how many it wrote in
// `*room` and returns nonzero when they count.
using TailProducer = int (*)(void* source, void* tail, uint32_t* room);
// Lets `producer` fill the free tail in place; neither compacts nor grows.
int fillTail(RecordArray* array, void* source, TailProducer producer);

// Typed access for callers that know the element type.
template <typename T>
T* elementAt(const RecordArray* array, uint32_t index) {
  return static_cast<T*>(at(array, index));
}

}  // namespace lindec
