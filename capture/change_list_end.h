// Where a capture that lists only changes ends.
#pragma once

#include <cstdint>
#include <string>

#include "capture/capture.h"
#include "capture/transition_builder.h"

namespace lindec::capture {

// A list of changes stops at its last row, while the stop bit of the last
// byte and the idle after it lie beyond: the last level holds for a second
// (or up to options.endTimeNs), so the last byte decodes as in a sampled
// file. Sets out->note; false with *error when the given end lies before
// the last row.
bool endChangeList(TransitionBuilder* builder, const ReadOptions& options, const std::string& path,
                   CaptureInfo* out, std::string* error);

}  // namespace lindec::capture
