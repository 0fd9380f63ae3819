// Every byte the plug-in keeps comes from the host of the running call.
#pragma once

#include <cstdint>

#include "lindec/proto_host.h"

namespace lindec {

// What owns a container: the address of a ProtoHost pointer that always
// holds the record of the call in progress. For the decoder instance that is
// the host field at the start of its log, so every container of the
// instance allocates through whichever call is running.
using HostOwner = ProtoHost* const*;

// Host memory of `bytes` bytes, or null when the host is exhausted or the
// size does not fit the host's 32-bit request.
inline void* allocateThrough(HostOwner owner, uint64_t bytes) {
  if (owner == nullptr || bytes > UINT32_MAX) return nullptr;
  ProtoHost* host = *owner;
  return host->allocate(host, static_cast<uint32_t>(bytes));
}

}  // namespace lindec
