/*
 * Finds LIN breaks with their sync field in a stream of level changes and returns the index of a
 * break's falling edge when decoding can restart there. take() is fed the transitions one at a
 * time, in order, and collects dominant pulses in a ring: the break candidate at head_, then the
 * sync pulses. A measured sync field updates the spike threshold and the bit-time limits, which
 * later calls work with.
 */
#include "session/break_finder.h"

#include <algorithm>
#include <cstdlib>

namespace lindec::session {

namespace {

constexpr int kSyncPulses = 5;

}  // namespace

BreakFinder::BreakFinder(BreakFinderOptions options)
    : options_(options), spikeThreshold_(options.maxSpikeTime) {}

std::optional<uint64_t> BreakFinder::take(uint64_t index, const host::Transition& transition) {
  const bool recessive = transition.level != 0;
  if (!started_) {
    // Leading dominant samples are skipped: a pulse that is dominant when
    // the capture starts is never seen.
    if (!recessive) return std::nullopt;
    started_ = true;
    recessive_ = true;
    lastRise_ = transition.time;
    return std::nullopt;
  }
  if (recessive == recessive_) return std::nullopt;
  recessive_ = recessive;
  const int64_t now = transition.time;
  const int slot = step(head_, count_);
  std::optional<uint64_t> restart;
  if (!recessive) {
    Pulse& open = ring_[slot];
    open.fall = now;
    open.fallIndex = index;
    open.highBefore = now - lastRise_;
    if (count_ == 0) return std::nullopt;
    const int64_t high = now - ring_[lastSlot_].rise;
    if (high <= spikeThreshold_) {
      // A recessive spike: the last pulse opens again and its first fall
      // stands.
      --count_;
      lastSlot_ = step(lastSlot_, -1);
      return std::nullopt;
    }
    if (count_ == kSyncPulses + 1) {
      const int first = step(head_, 1);
      // Falling edges in the sync field are two bits apart, so span is 8 bits and the test asks
      // for a break longer than 11. With a bit of 50000, span is 400000, the break has to exceed
      // 550000 and the spike threshold becomes 1562.
      const int64_t span = ring_[lastSlot_].fall - ring_[first].fall;
      if (11 * span < 8 * ring_[head_].low) {
        if (isRestartPoint(first, now)) restart = ring_[head_].fallIndex;
        const int64_t bitTime = (ring_[step(first, 4)].fall - ring_[first].fall) >> 3;
        spikeThreshold_ = bitTime >> 5;
        shortestBit_ = shortestBit_ == 0 ? bitTime : std::min(shortestBit_, bitTime);
        longestBit_ = std::max(longestBit_, bitTime);
      }
      handOn(slot);
    } else if (count_ >= 2 && !(high < (ring_[head_].low >> 3) && periodHolds(now))) {
      handOn(slot);
    }
    return restart;
  }
  lastRise_ = now;
  Pulse& open = ring_[slot];
  const int64_t low = now - open.fall;
  if (low <= spikeThreshold_) return std::nullopt;  // a dominant spike
  open.rise = now;
  open.low = low;
  // A pulse counts towards the sync field only below an eighth of the candidate break: after a
  // break of 650000, below 81250.
  if (count_ >= 1 && !(low < (ring_[head_].low >> 3))) handOn(slot);
  ++count_;
  lastSlot_ = slot;
  return std::nullopt;
}

// True on a recessive line whose one pulse is too short for a break even at the shortest bit time
// seen. It stays false until a first sync field has been measured.
bool BreakFinder::quiet() const {
  constexpr int64_t kBreakBits = 11;
  return started_ && recessive_ && count_ == 1 && shortestBit_ > 0 &&
         ring_[head_].low < kBreakBits * shortestBit_;
}

bool BreakFinder::periodHolds(int64_t now) {
  const int64_t period = now - ring_[lastSlot_].fall;
  // Two pulses are the break and the first sync pulse, so this is the first period and the later
  // ones are held against it. With a divisor of 5, a period of 100000 lets 80001 to 119999 pass.
  if (count_ == 2) {
    syncPeriod_ = period;
    syncTolerance_ = options_.jitterSyncFieldDiv > 0 ? period / options_.jitterSyncFieldDiv : 0;
    return true;
  }
  return std::llabs(syncPeriod_ - period) < syncTolerance_;
}

bool BreakFinder::isRestartPoint(int first, int64_t next) const {
  const Pulse& brk = ring_[head_];
  const int64_t bit = (ring_[step(first, 4)].fall - ring_[first].fall) >> 3;
  // Whatever threshold a window's prefix leaves, these phases are no spikes.
  const int64_t spike = std::max({options_.maxSpikeTime, spikeThreshold_, bit >> 5});
  if (brk.low <= spike || brk.highBefore <= spike || brk.highBefore < bit) return false;
  for (int i = 1; i <= kSyncPulses; ++i) {
    const Pulse& pulse = ring_[step(head_, i)];
    if (pulse.low <= spike || pulse.highBefore <= spike) return false;
  }
  // The loop covers the highs before the sync pulses; the one after the fifth, up to the fall at
  // next, is checked here.
  return next - ring_[step(head_, kSyncPulses)].rise > spike;
}

}  // namespace lindec::session
