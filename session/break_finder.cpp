#include "session/break_finder.h"

#include <algorithm>
#include <cstdlib>

namespace lindec::session {

namespace {

constexpr int kSyncPulses = 5;
constexpr int kHeaderPulses = kSyncPulses + 1;  // the break and the sync field's pulses

}  // namespace

std::optional<uint64_t> BreakFinder::take(uint64_t index, const host::Transition& transition) {
  const bool low = transition.level == 0;
  if (!started_) {
    started_ = true;
    low_ = low;
    // A line that is dominant when the capture starts gives no pulse: the
    // decoder skips leading dominant samples too.
    seenRecessive_ = !low;
    lastRise_ = transition.time;
    return std::nullopt;
  }
  if (low == low_) return std::nullopt;  // the capture's last sample
  low_ = low;
  if (!low) {
    if (seenRecessive_) {
      const uint64_t number = pulses_++;
      if (number >= kRing) {
        const uint64_t evicted = number - kRing;
        if (evicted >= lastRestart_)
          evictedLongest_ = std::max(evictedLongest_, pulse(evicted).low());
      }
      ring_[number % kRing] = Pulse{fall_, transition.time, fall_ - lastRise_, fallIndex_};
    }
    seenRecessive_ = true;
    lastRise_ = transition.time;
    return std::nullopt;
  }
  fall_ = transition.time;
  fallIndex_ = index;
  if (!seenRecessive_ || pulses_ < kHeaderPulses) return std::nullopt;
  const uint64_t first = pulses_ - kHeaderPulses;
  if (!isRestartPoint(first, transition.time)) return std::nullopt;
  lastRestart_ = first;
  evictedLongest_ = 0;
  return pulse(first).fallIndex;
}

bool BreakFinder::formsHeader(uint64_t first) const {
  const Pulse& brk = pulse(first);
  const int64_t low = brk.low();
  const int64_t span = pulse(first + kSyncPulses).fall - pulse(first + 1).fall;
  // The break check, in the decoder's 64-bit products: longer than 11 bits.
  if (!(11 * span < 8 * low)) return false;
  const int64_t eighth = low >> 3;
  for (int i = 1; i <= kSyncPulses; ++i) {
    if (pulse(first + i).low() >= eighth) return false;
    if (i >= 2 && pulse(first + i).highBefore >= eighth) return false;
  }
  if (options_.jitterSyncFieldDiv <= 0) return false;
  const int64_t period = pulse(first + 2).fall - pulse(first + 1).fall;
  const int64_t tolerance = period / options_.jitterSyncFieldDiv;
  for (int i = 3; i <= kSyncPulses; ++i) {
    const int64_t later = pulse(first + i).fall - pulse(first + i - 1).fall;
    if (!(std::llabs(period - later) < tolerance)) return false;
  }
  return true;
}

int64_t BreakFinder::longestPendingBefore(uint64_t number) const {
  int64_t longest = evictedLongest_;
  const uint64_t oldest = pulses_ > kRing ? pulses_ - kRing : 0;
  for (uint64_t k = std::max(oldest, lastRestart_); k < number; ++k)
    longest = std::max(longest, pulse(k).low());
  return longest;
}

bool BreakFinder::isRestartPoint(uint64_t first, int64_t next) const {
  if (!formsHeader(first)) return false;
  const Pulse& brk = pulse(first);
  const int64_t bit = (pulse(first + kSyncPulses).fall - pulse(first + 1).fall) >> 3;
  // Longer than a spike at the threshold before the first header and at the
  // one this header's own bit time gives.
  const int64_t spike = std::max(options_.maxSpikeTime, bit >> 5);
  if (brk.low() <= spike || brk.highBefore <= spike ||
      next - pulse(first + kSyncPulses).rise <= spike)
    return false;
  for (int i = 1; i <= kSyncPulses; ++i) {
    if (pulse(first + i).low() <= spike || pulse(first + i).highBefore <= spike) return false;
  }
  // Every earlier pulse has left the decoder's ring by the end of this break.
  const int64_t eighthOfLongest = longestPendingBefore(first) >> 3;
  if (brk.highBefore < bit || brk.highBefore < eighthOfLongest || brk.low() < eighthOfLongest)
    return false;
  // Six pulses just before this break that form a header of their own would
  // be confirmed at its falling edge: the decoder is not fresh there.
  if (first >= kHeaderPulses && pulses_ - (first - kHeaderPulses) <= kRing &&
      formsHeader(first - kHeaderPulses)) {
    return false;
  }
  return true;
}

}  // namespace lindec::session
