// The LIN arithmetic the synthesiser renders frames with: lin/'s, with the
// identifiers the synthesiser refuses. It is independent of the decoder's
// own, so that tests can check the decoder against a second implementation.
#pragma once

#include <cstdint>

#include "lin/checksum.h"
#include "lin/frame_ids.h"

namespace lindec::synth {

using lin::ChecksumModel;
using lin::kMasterRequestId;
using lin::kMaxFrameId;
using lin::kSlaveResponseId;
using lin::linChecksum;

// The identifier with its two parity bits on top. Throws
// std::invalid_argument when id is above kMaxFrameId: a script or a caller
// that names such an identifier has made a mistake, not a parity error.
uint8_t protectedId(uint8_t id);

}  // namespace lindec::synth
