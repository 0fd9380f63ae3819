// Layer 2: frames from the layer-1 records of a decoding pass.
#pragma once

#include <cstdint>

#include "lindec/proto_host.h"

namespace lindec {

// The layer-2 decode callback. Walks `inputCount` Layer1Records from
// `input` and writes one Layer2Record to `output` per frame, per run of
// header-less bytes and per failed header, identified against the
// instance's database. Returns the number written, -1 when a further record
// was needed but `capacity` records had been begun already, -2 when host
// memory ran out or the host asked to cancel.
//
// Without a database (no layer-1 run built one) the run goes on as with an
// empty one: headers are still assembled and their parity checked, every
// valid PID is IdUndefined and its response bytes form a header-less record.
int32_t decodeFrames(ProtoHost* host, void* output, int32_t capacity, const void* input,
                     int32_t inputCount, void* context);

}  // namespace lindec
