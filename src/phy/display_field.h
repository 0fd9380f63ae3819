// The text of one layer-1 record.
#pragma once

#include "lindec/proto_host.h"

namespace lindec {

void displayField(ProtoHost* output, const void* record, void* context);

}  // namespace lindec
