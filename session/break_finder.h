// Finds, in a stream of transitions, the breaks at which the decoder starts
// afresh: the places where a window of the stream may begin.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "host/transition.h"

namespace lindec::session {

// The decoder's layer 1 keeps a ring of dominant pulses and confirms a
// header when a long break, a delimiter and the sync field's five pulses of
// one bit, their falling edges two bit times apart, are followed by the
// identifier's start bit. This follows the same ring, the same spike
// filter and the same checks over the stream, so it knows where the decoder
// confirms headers, and which pulse each header's break is.
//
// A confirmed header's break is a *restart point* when the decoder has
// handed every earlier pulse to the byte sampler by the end of that break
// (the break is the oldest pulse in its ring), and every level phase of
// the header, the recessive line before it included, is longer than a bit
// time's 1/32 and than the threshold before the first header: a window
// that starts there, with whatever spike threshold its prefix left, sees
// the same header. Nothing here writes records; it only says where.
struct BreakFinderOptions {
  int64_t maxSpikeTime = 12800;      // the decoder's threshold before its first header
  int32_t jitterSyncFieldDiv = 200;  // the decoder's sync-field tolerance divisor
};

class BreakFinder {
 public:
  explicit BreakFinder(BreakFinderOptions options);

  // Takes the next transition of the stream (`index`: its position in the
  // whole stream). When a restart point is now known, answers the index of
  // the transition that starts its break. A header is confirmed at its
  // identifier's start bit, so restart points come a header late.
  std::optional<uint64_t> take(uint64_t index, const host::Transition& transition);

  // Whether the decoder, were the line to stay recessive, would decode the
  // traffic so far as it stands: the line is recessive and its ring holds
  // one pulse, too short to be the break of a header at any rate the bus
  // has shown (a break lasts over eleven bits), which the next pulse hands
  // on to the byte sampler with a recessive phase as long as the line
  // stays quiet.
  bool quiet() const;
  // The longest bit time of the headers confirmed so far; 0 before the first.
  int64_t longestBit() const { return longestBit_; }

 private:
  static constexpr int kRing = 7;
  struct Pulse {
    int64_t fall = 0;
    int64_t rise = 0;
    int64_t low = 0;
    int64_t highBefore = 0;  // the recessive phase before the fall
    uint64_t fallIndex = 0;
  };

  static int step(int slot, int by) { return (slot + by + kRing) % kRing; }
  // The byte sampler takes every completed pulse: the ring starts again at
  // the open pulse.
  void handOn(int slot) {
    head_ = slot;
    count_ = 0;
  }
  bool periodHolds(int64_t now);
  bool isRestartPoint(int first, int64_t next) const;

  BreakFinderOptions options_;
  std::array<Pulse, kRing> ring_{};
  int head_ = 0;
  int count_ = 0;
  int lastSlot_ = 0;
  int64_t spikeThreshold_;
  int64_t syncPeriod_ = 0;
  int64_t syncTolerance_ = 0;
  bool started_ = false;
  bool recessive_ = false;  // the level of the previous sample
  int64_t lastRise_ = 0;
  int64_t shortestBit_ = 0;
  int64_t longestBit_ = 0;
};

}  // namespace lindec::session
