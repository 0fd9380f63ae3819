// Laying glitches over a rendered line: the level is inverted inside each
// interval, on top of whatever the transition list says is there.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/transition.h"

namespace lindec::synth {

// The half-open span [start, end) in nanoseconds.
struct Interval {
  int64_t start;
  int64_t end;
};

// Returns `line` with its level inverted over every interval. Each interval
// inverts independently, so where two overlap the inversions cancel and the
// original level shows; the result does not depend on the intervals' order.
// Empty intervals change nothing. Any nonzero level in `line` reads as
// recessive (1).
//
// `line` must be a non-empty transition list (first sample, changes, last
// sample); the result is one too, with strictly increasing times. An
// interval ending at the last sample restores the level there, so that
// change is the last entry. Throws std::out_of_range when an interval
// reaches outside [first sample, last sample] and std::invalid_argument
// when one ends before it starts.
std::vector<host::Transition> invertOver(std::span<const host::Transition> line,
                                         std::span<const Interval> intervals);

}  // namespace lindec::synth
