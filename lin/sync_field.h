// The bit time a header's sync field shows. The sync character 0x55 has
// five falling edges (its start bit and data bits 1, 3, 5 and 7), the
// first to the last spanning eight bit times; falling edges are where the
// master's driver pulls the line, so they are the ones a slave times.
#pragma once

#include <cstdint>
#include <span>

#include "host/transition.h"

namespace lindec::lin {

inline constexpr int kSyncFalls = 5;
inline constexpr double kSyncFallSpanBits = 8;

// The bit time of a sync field whose first falling edge is `span` ns
// before its fifth.
constexpr double syncBitTimeNs(int64_t span) {
  return static_cast<double>(span) / kSyncFallSpanBits;
}

// The sync field's falling edges, found over one or more stretches of
// transitions in order.
struct SyncEdges {
  int64_t falls[kSyncFalls] = {};
  int found = 0;
  uint8_t previous = 1;  // the level before the next transition

  // The edges from the sync field that starts at `syncStart` on: the first
  // falling edge at or after it, and the next four.
  static SyncEdges from(std::span<const host::Transition> transitions, int64_t syncStart);

  bool complete() const { return found == kSyncFalls; }
  // Takes the falling edges of `transitions` until all five are found.
  void scan(std::span<const host::Transition> transitions);
  // The bit time they show; 0 until all five are found in time order.
  double bitTimeNs() const;
};

}  // namespace lindec::lin
