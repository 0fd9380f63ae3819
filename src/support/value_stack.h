// A growable last-in-first-out stack of 32-bit values in host memory.
#pragma once

#include <cstdint>

#include "support/container_status.h"
#include "support/host_memory.h"

namespace lindec {

struct ValueStack {
  HostOwner owner;
  uint32_t status;  // ContainerStatus
  uint32_t* data;
  uint32_t count;
  uint32_t capacity;
};

int init(ValueStack* stack, uint32_t capacity, HostOwner owner);
void release(ValueStack* stack);
const char* statusText(const ValueStack* stack);
// 0 and the stack unchanged when growing failed.
int push(ValueStack* stack, uint32_t value);
// 0 when empty; `value` is then untouched.
int pop(ValueStack* stack, uint32_t* value);
// The value `depth` entries below the top (0 is the top); 0 when too deep.
int peek(const ValueStack* stack, uint32_t* value, uint32_t depth);
// Doubles the storage.
int grow(ValueStack* stack);

}  // namespace lindec
