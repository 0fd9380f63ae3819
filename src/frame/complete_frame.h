// Finishing a layer-2 record.
#pragma once

#include "frame/frame_assembler.h"

namespace lindec {

struct LinDecoder;

// Finishes the assembler's open record, if one is open: its times, its
// data bytes in one host array when there are more than eight, and, for an
// identified frame, the Incomplete flag or the check its kind asks for
// (node-configuration tracking for a diagnostic frame, the associated-frame
// check for an event-triggered one; an event-triggered header that no
// byte followed is an empty slot and needs neither). Empties `overflow`.
// Returns 1, also when no record is open; 0 when host memory ran out.
int completeFrame(LinDecoder* decoder, FrameAssembler* assembler);

}  // namespace lindec
