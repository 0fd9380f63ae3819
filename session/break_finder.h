// Finds, in a stream of transitions, the breaks at which the decoder starts
// afresh: the places where a window of the stream may begin.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "host/transition.h"

namespace lindec::session {

// The decoder's view of a header, as the plug-in's layer 1 confirms one: a
// long dominant break, a delimiter, and the sync field's five dominant
// pulses of one bit each whose falling edges lie two bit times apart, then
// the falling edge of the identifier's start bit.
//
// A break found here is a *clean restart point*: every level phase of its
// header is longer than any spike threshold the decoder can be using, the
// recessive phase before it outlasts both a bit and an eighth of every
// dominant pulse since the previous restart point, and the break itself is
// at least an eighth of those pulses. At such a break the decoder's pulse
// ring has handed every earlier pulse to the byte sampler, and the header
// is confirmed whatever came before. Nothing is filtered here, so a glitch
// anywhere in a header only means that no window starts at it.
struct BreakFinderOptions {
  int64_t maxSpikeTime = 12800;      // the decoder's threshold before its first header
  int32_t jitterSyncFieldDiv = 200;  // the decoder's sync-field tolerance divisor
};

class BreakFinder {
 public:
  explicit BreakFinder(BreakFinderOptions options) : options_(options) {}

  // Takes the next transition of the stream (index = its position in the
  // whole stream). When a restart point is now known, answers the index of
  // the transition that starts its break. Restart points are found six
  // dominant pulses late, at the identifier's start bit.
  std::optional<uint64_t> take(uint64_t index, const host::Transition& transition);

 private:
  struct Pulse {
    int64_t fall = 0;
    int64_t rise = 0;
    int64_t highBefore = 0;  // the recessive phase before the fall
    uint64_t fallIndex = 0;
    int64_t low() const { return rise - fall; }
  };
  static constexpr size_t kRing = 16;

  const Pulse& pulse(uint64_t number) const { return ring_[number % kRing]; }
  // Whether the six pulses from `first` on, followed by a falling edge,
  // form a header the decoder confirms (its break check and sync-field
  // periods), spikes aside.
  bool formsHeader(uint64_t first) const;
  bool isRestartPoint(uint64_t first, int64_t next) const;
  int64_t longestPendingBefore(uint64_t number) const;

  BreakFinderOptions options_;
  std::array<Pulse, kRing> ring_{};
  uint64_t pulses_ = 0;  // completed pulses so far
  bool started_ = false;
  bool low_ = false;            // the line is dominant now
  bool seenRecessive_ = false;  // a pulse counts only after a recessive phase
  int64_t fall_ = 0;
  uint64_t fallIndex_ = 0;
  int64_t lastRise_ = 0;
  uint64_t lastRestart_ = 0;    // pulse number of the latest restart point's break
  int64_t evictedLongest_ = 0;  // longest pulse since it that left the ring
};

}  // namespace lindec::session
