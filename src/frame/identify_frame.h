// Which LDF frame a protected identifier names, at a configuration
// generation.
#pragma once

#include <cstdint>

#include "frame/frame_assembler.h"

namespace lindec {

struct LdfDatabase;

// Looks up the defined frame that holds `pid`'s identifier at the
// assembler's configGeneration (the first in database order). Found: sets
// `frame` and starts `runningChecksum` for the frame's checksum model, and
// returns 1. Not found, or no database: returns 0 and changes nothing.
// `pid` must have valid parity.
int identifyFrame(const LdfDatabase* database, FrameAssembler* assembler, uint8_t pid);

}  // namespace lindec
