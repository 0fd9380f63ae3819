/*
 * Keeps fixed-size elements in one host allocation, the live ones in slots head to head + count -
 * 1. consume advances head, compact moves the live elements back to slot 0, and reserve picks
 * between using the tail, compacting and growing; append and appendCopy build on it. Pointers into
 * the storage go stale once reserve compacts or grows.
 */
#include "support/record_array.h"

#include <cstring>

namespace lindec {

namespace {

uint8_t* storageAt(const RecordArray* array, uint64_t storageIndex) {
  return array->data + storageIndex * array->elementSize;
}

}  // namespace

int init(RecordArray* array, uint32_t elementSize, uint32_t capacity, HostOwner owner) {
  array->owner = owner;
  array->status = StatusOk;
  array->head = 0;
  array->count = 0;
  array->data =
      static_cast<uint8_t*>(allocateThrough(owner, static_cast<uint64_t>(capacity) * elementSize));
  if (array->data == nullptr) {
    array->status = StatusMemoryExhausted;
    array->capacity = 0;
    array->elementSize = elementSize;
    return 0;
  }
  array->capacity = capacity;
  array->elementSize = elementSize;
  return 1;
}

void release(RecordArray* array) {
  array->owner = nullptr;
  array->status = StatusDisabled;
  array->data = nullptr;
  array->head = 0;
  array->count = 0;
  array->capacity = 0;
  array->elementSize = 0;
}

const char* statusText(const RecordArray* array) {
  return containerStatusText(array->status);
}

void* range(const RecordArray* array, uint32_t index, uint32_t n) {
  // The sum is taken in 64 bits, so a large index plus n cannot wrap round and pass the check.
  if (n < 1 || static_cast<uint64_t>(index) + n > array->count) return nullptr;
  return storageAt(array, static_cast<uint64_t>(array->head) + index);
}

int copyOut(const RecordArray* array, void* destination, uint32_t index, uint32_t n) {
  if (static_cast<uint64_t>(index) + n > array->count) return 0;
  if (n > 0) {
    std::memcpy(destination, storageAt(array, static_cast<uint64_t>(array->head) + index),
                static_cast<size_t>(n) * array->elementSize);
  }
  return 1;
}

uint32_t consume(RecordArray* array, uint32_t n) {
  if (n < array->count) {
    array->head += n;
    array->count -= n;
    return n;
  }
  // Dropping everything goes through clear, which also resets head, so an emptied queue gets its
  // whole storage back.
  uint32_t dropped = array->count;
  clear(array);
  return dropped;
}

int compact(RecordArray* array) {
  if (array->head == 0) return 0;
  // Source and destination may overlap, which memcpy does not allow.
  std::memmove(array->data, storageAt(array, array->head),
               static_cast<size_t>(array->count) * array->elementSize);
  array->head = 0;
  return 1;
}

int grow(RecordArray* array, uint32_t minimum) {
  uint64_t target = minimum != 0 ? minimum : 2ull * array->capacity;
  // A capacity of 0 only follows a failed init; doubling starts from one element.
  uint64_t capacity = array->capacity != 0 ? array->capacity : 1;
  // Capacity 300 with a minimum of 1000 goes to 600 and then 1200. The variable is 64 bits wide,
  // so doubling past UINT32_MAX still ends the loop and is caught below.
  while (capacity < target)
    capacity *= 2;
  uint8_t* storage = nullptr;
  if (capacity <= UINT32_MAX) {
    storage = static_cast<uint8_t*>(allocateThrough(array->owner, capacity * array->elementSize));
  }
  if (storage == nullptr) {
    array->status = StatusMemoryExhausted;
    return 0;
  }
  if (array->count > 0) {
    std::memcpy(storage, storageAt(array, array->head),
                static_cast<size_t>(array->count) * array->elementSize);
  }
  array->head = 0;
  array->capacity = static_cast<uint32_t>(capacity);
  array->data = storage;
  return 1;
}

void* reserve(RecordArray* array, uint32_t n) {
  uint64_t live = static_cast<uint64_t>(array->count) + n;
  // With capacity 10, head 6 and count 3, one more element fits the tail; n = 5 makes live 8 and
  // only needs compacting; n = 8 makes live 11 and has to grow.
  if (array->head + live <= array->capacity) {
    // the tail already has room
  } else if (live <= array->capacity) {
    compact(array);
  } else if (live > UINT32_MAX || !grow(array, static_cast<uint32_t>(live))) {
    array->status = StatusMemoryExhausted;
    return nullptr;
  }
  return storageAt(array, static_cast<uint64_t>(array->head) + array->count);
}

void* append(RecordArray* array, uint32_t n) {
  void* room = reserve(array, n);
  if (room != nullptr) array->count += n;
  return room;
}

int appendCopy(RecordArray* array, const void* source, uint32_t n) {
  void* room = append(array, n);
  if (room == nullptr) return 0;
  if (n > 0) std::memcpy(room, source, static_cast<size_t>(n) * array->elementSize);
  return 1;
}

int fillTail(RecordArray* array, void* source, TailProducer producer) {
  // room goes in as the number of free slots and comes back as the number written; a result of 0
  // leaves count as it was.
  uint32_t room = array->capacity - array->head - array->count;
  int result =
      producer(source, storageAt(array, static_cast<uint64_t>(array->head) + array->count), &room);
  if (result != 0) array->count += room;
  return result;
}

}  // namespace lindec
