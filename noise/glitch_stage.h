// The stage between a capture's reader and the decode: it looks at the
// line's first clean sync fields to learn the bit time, settles the glitch
// filter's width against it, hands on the filtered stream and notes every
// short pulse of the raw one. Every decode path puts its stream through
// one, so a decode in windows, in one pass or of one bus of several sees
// the same transitions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/transition.h"
#include "noise/glitch_filter.h"
#include "noise/glitch_width.h"
#include "noise/short_pulses.h"
#include "noise/sync_meter.h"

namespace lindec::noise {

// How far the stage looks ahead for the bit time: this many clean sync
// fields, or this many transitions, whichever comes first. The same bound
// on every path keeps the choice the same.
inline constexpr size_t kMeasuredSyncFields = 8;
inline constexpr size_t kLookaheadTransitions = size_t{1} << 20;
// Without a measured bit, a glitch is a pulse under a quarter bit at the
// fastest LIN rate, 20 kbit/s.
inline constexpr double kFallbackBitNs = 50'000;

class GlitchStage {
 public:
  // `pulses`: where the raw line's short pulses go (may be null).
  GlitchStage(GlitchRequest request, PulseQueue* pulses);

  // The next transitions of the raw stream; what is ready goes to *out.
  void feed(std::span<const host::Transition> block, std::vector<host::Transition>* out);
  // The stream ended.
  void finish(std::vector<host::Transition>* out);

  // Once settled (after the look-ahead, or at the end): the width, what was
  // chosen and why, and the bit time a glitch is measured against.
  bool settled() const { return settled_; }
  const GlitchWidth& width() const { return width_; }
  std::optional<double> shortestBitNs() const { return shortest_; }
  double pulseBoundNs() const;
  // How far the stream handed on is final, for a live input whose reader
  // has read up to `streamTime`: the look-ahead and the filter's open phase
  // hold back what they have not decided.
  int64_t decidedUntil(int64_t streamTime) const;

 private:
  void settle(std::vector<host::Transition>* out);
  void pass(std::span<const host::Transition> block, std::vector<host::Transition>* out);

  GlitchRequest request_;
  PulseQueue* pulses_;
  SyncMeter meter_;
  size_t syncFields_ = 0;
  std::optional<double> shortest_;
  bool settled_ = false;
  GlitchWidth width_;
  std::optional<GlitchFilter> filter_;
  std::vector<host::Transition> held_;  // the look-ahead
  // The raw line's phase in progress, for the short pulses.
  bool any_ = false;
  int64_t phaseStart_ = 0;
  uint8_t phaseLevel_ = 1;
  std::vector<ShortPulse> found_;
};

}  // namespace lindec::noise
