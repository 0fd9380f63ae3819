// Laying forced levels over a rendered line: a noise source that pulls the
// line dominant, or lets it go recessive, for a while.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/transition.h"
#include "synth/inversion_overlay.h"

namespace lindec::synth {

struct ForcedInterval {
  Interval span;
  uint8_t level;  // 0 dominant, nonzero recessive
};

// Returns `line` with the level forced inside every interval. Where a
// dominant and a recessive interval overlap, dominant wins, as on the wired
// bus. A forced level the line has already changes nothing there. `line`
// and the result are transition lists as for invertOver; throws
// std::out_of_range when an interval reaches outside the line.
std::vector<host::Transition> forceOver(std::span<const host::Transition> line,
                                        std::span<const ForcedInterval> intervals);

}  // namespace lindec::synth
