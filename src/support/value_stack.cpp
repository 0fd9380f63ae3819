/*
 * Keeps 32-bit values in one host allocation with the top at data[count - 1]. push calls grow when
 * the storage is full, and grow copies the values into a new block of twice the size. The old
 * block is not given back, and it stays in use when growing fails.
 */
#include "support/value_stack.h"

#include <cstring>

namespace lindec {

int init(ValueStack* stack, uint32_t capacity, HostOwner owner) {
  stack->owner = owner;
  stack->status = StatusOk;
  stack->count = 0;
  stack->data = static_cast<uint32_t*>(
      allocateThrough(owner, static_cast<uint64_t>(capacity) * sizeof(uint32_t)));
  if (stack->data == nullptr) {
    stack->status = StatusMemoryExhausted;
    stack->capacity = 0;
    return 0;
  }
  stack->capacity = capacity;
  return 1;
}

void release(ValueStack* stack) {
  stack->owner = nullptr;
  stack->status = StatusDisabled;
  stack->data = nullptr;
  stack->count = 0;
  stack->capacity = 0;
}

const char* statusText(const ValueStack* stack) {
  return containerStatusText(stack->status);
}

int grow(ValueStack* stack) {
  // A capacity of 0 only follows a failed init; growth then starts at one value.
  uint64_t capacity = stack->capacity != 0 ? 2ull * stack->capacity : 1;
  uint32_t* storage = nullptr;
  if (capacity <= UINT32_MAX) {
    storage = static_cast<uint32_t*>(allocateThrough(stack->owner, capacity * sizeof(uint32_t)));
  }
  if (storage == nullptr) {
    stack->status = StatusMemoryExhausted;
    return 0;
  }
  if (stack->count > 0) std::memcpy(storage, stack->data, stack->count * sizeof(uint32_t));
  stack->data = storage;
  stack->capacity = static_cast<uint32_t>(capacity);
  return 1;
}

int push(ValueStack* stack, uint32_t value) {
  // The sum is formed in 64 bits, so a count of UINT32_MAX does not wrap to 0 and skip the growth.
  if (stack->count + 1ull > stack->capacity && !grow(stack)) return 0;
  stack->data[stack->count++] = value;
  return 1;
}

int pop(ValueStack* stack, uint32_t* value) {
  if (stack->count == 0) return 0;
  *value = stack->data[--stack->count];
  return 1;
}

int peek(const ValueStack* stack, uint32_t* value, uint32_t depth) {
  // With 3 values, depth 0 reads data[2] and depth 2 reads data[0]; depth 3 is refused, as is
  // every depth on an empty stack.
  if (depth >= stack->count) return 0;
  *value = stack->data[stack->count - 1 - depth];
  return 1;
}

}  // namespace lindec
