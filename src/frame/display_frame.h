// The text of one layer-2 record.
#pragma once

#include "lindec/proto_host.h"

namespace lindec {

// Writes the record's head (identifier and frame kind, or the count of
// header-less bytes), its data bytes and a remark for each problem its
// flags report, through `output`'s text slots. Frames are looked up in the
// instance's current database at the record's configGeneration.
void displayFrame(ProtoHost* output, const void* record, void* context);

}  // namespace lindec
