// Layer 3: items from the layer-2 records of a decoding pass.
#pragma once

#include <cstdint>

#include "lindec/proto_host.h"

namespace lindec {

// The layer-3 decode callback. Walks `inputCount` Layer2Records from
// `input` and writes Layer3Records to `output`: an idle marker at time 0,
// then each item (an ordinary frame, a single diagnostic frame, a
// transport-layer PDU of a first frame and its consecutive frames, a faulty
// frame, a run of unused traffic) followed by an idle marker at the end
// time of the item's last record. Items refer to their layer-2 records in
// place, so `input` must stay where it is while the items are displayed.
// Returns the number of records written, -1 when `capacity` did not
// suffice, -2 when the host asked to cancel. Nothing is allocated.
//
// Go-to-sleep commands (NAD 0, which layer 2 classes PciUnknown when their
// PCI byte is the usual 0xFF) are items of their own, not faulty frames.
int32_t decodeItems(ProtoHost* host, void* output, int32_t capacity, const void* input,
                    int32_t inputCount, void* context);

}  // namespace lindec
