// One entry of a capture as the host presents it.
#pragma once

#include <cstdint>

namespace lindec::host {

// The host presents a capture as its transitions: the first sample, every
// sample whose level differs from the one before, and the last sample. So two
// consecutive entries have the same level only when the second is the last.
struct Transition {
  int64_t time;   // nanoseconds
  uint8_t level;  // 0 dominant (low), nonzero recessive (high)
};

}  // namespace lindec::host
