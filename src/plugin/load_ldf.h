// The LDF load that opens every layer-1 run.
#pragma once

#include "plugin/lin_decoder.h"

namespace lindec {

// Builds the instance's database for this run from the "<ldf>" file.
// Returns 1 when decoding may go on, 0 when the layer-1 run must end with -2.
int loadLdf(LinDecoder* decoder);

}  // namespace lindec
