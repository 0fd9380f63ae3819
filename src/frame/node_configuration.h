// Node-configuration tracking: follows the services that reassign NADs and
// frame identifiers while the bus runs.
#pragma once

#include "frame/frame_assembler.h"

namespace lindec {

struct LinDecoder;

// Runs on the assembler's open record, a complete diagnostic frame: sets
// its diagClass and, for an accepted change, its text; may advance the
// assembler's configGeneration, replace its pendingRequest and add
// assignments to the database. Returns 1, or 0 when host memory ran out.
int trackNodeConfiguration(LinDecoder* decoder, FrameAssembler* assembler);

}  // namespace lindec
