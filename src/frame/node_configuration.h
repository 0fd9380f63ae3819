// Node-configuration tracking: follows the services that reassign NADs and
// frame identifiers while the bus runs.
//
// Every complete diagnostic frame gets its diagClass. A node-configuration
// request (SID 0xB0 to 0xB7) with the expected PCI becomes the pending
// request; a positive response (RSID 0xF0 to 0xF7) to it applies the change
// it confirms: the tracker advances the assembler's configGeneration and
// adds the new NAD or frame identifier to the database from that
// generation on, so records begun afterwards are identified under it.
//
// Only single frames (PCI type 0) can carry a request or response: first
// and consecutive frames are classed by their PCI type alone, whatever
// their byte 2 holds, and never touch the pending request or the
// generation.
//
// Two choices go beyond the bare response table:
// - A positive response is taken as the answer to the pending request only
//   when its RSID is that request's SID + 0x40; any other gets
//   ResponseUndefined and changes nothing, so one service's bytes are never
//   read as another's. (Assign NAD via SNPD, RSID 0xF5, has no request that
//   is ever pending and is an UnknownSideEffect whenever one is.)
// - A negative response (RSID 0x7F, PCI 0x03) whose D1 names Read by
//   identifier is a NegativeResponse when a Read by identifier is pending,
//   an UnexpectedResponse when nothing is, and ResponseUndefined otherwise.
//   Negative responses to other services, such as diagnostic services
//   carried by the transport layer, stay transport single frames.
#pragma once

#include "frame/frame_assembler.h"

namespace lindec {

struct LinDecoder;

// Runs on the assembler's open record, a complete diagnostic frame: sets
// its diagClass and, for an accepted change, its text; may advance the
// assembler's configGeneration, replace its pendingRequest and add
// assignments to the database. Returns 1, or 0 when host memory ran out
// while recording an assignment or allocating a text.
int trackNodeConfiguration(LinDecoder* decoder, FrameAssembler* assembler);

}  // namespace lindec
