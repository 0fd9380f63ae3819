// Layer 1: break, sync and data-byte records from the sampled channel.
#pragma once

#include <cstdint>

#include "lindec/proto_host.h"

namespace lindec {

// The layer-1 decode callback. Walks `sampleCount` samples through the
// host's getSample and writes Layer1Records to `output` in time order.
// Returns the number written, -1 when a header or byte found no free slot,
// -2 when cancelled or when the LDF load failed.
int32_t decodeSamples(ProtoHost* host, void* output, int32_t capacity, const void* input,
                      int32_t sampleCount, void* context);

}  // namespace lindec
