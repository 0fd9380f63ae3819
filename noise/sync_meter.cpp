#include "noise/sync_meter.h"

#include <cmath>

#include "lin/sync_field.h"

namespace lindec::noise {

namespace {

// The shortest break a slave takes for one, in bit times.
constexpr double kMinBreakBits = 11;
// How far one sync phase may stray from the bit time: a quarter bit covers
// the sample quantisation of any capture fast enough to decode.
constexpr double kPhaseTolerance = 0.25;
constexpr size_t kSyncPhases = 10;
// The first falling edge to the fifth: the eight phases after the start
// bit's fall, timed by the one rule every sync field is (lin/sync_field.h).
// Without layer 1 to say where a sync field is, the edges are found by the
// field's pattern, which also tells a clean field from a glitched one.
constexpr size_t kSpanPhases = 8;
static_assert(kSpanPhases == lin::kSyncFallSpanBits);

}  // namespace

std::optional<double> SyncMeter::take(const host::Transition& transition) {
  const uint8_t level = transition.level != 0 ? 1 : 0;
  if (!any_) {
    any_ = true;
    phaseStart_ = transition.time;
    phaseLevel_ = level;
    return std::nullopt;
  }
  if (level == phaseLevel_) return std::nullopt;
  for (size_t i = 1; i < kPhases; ++i) {
    lengths_[i - 1] = lengths_[i];
    levels_[i - 1] = levels_[i];
  }
  lengths_[kPhases - 1] = transition.time - phaseStart_;
  levels_[kPhases - 1] = phaseLevel_;
  if (seen_ < kPhases) ++seen_;
  phaseStart_ = transition.time;
  phaseLevel_ = level;
  // The pattern ends with the stop bit's phase, closed by the next start bit.
  if (seen_ < kPhases || levels_[0] != 0) return std::nullopt;
  int64_t span = 0;
  for (size_t i = 2; i < 2 + kSpanPhases; ++i)
    span += lengths_[i];
  const double bit = lin::syncBitTimeNs(span);
  // Phase 2 is the sync's start bit, dominant; the stop bit (the last) may
  // be longer, when the master leaves a space before the identifier.
  for (size_t i = 2; i < 2 + kSyncPhases; ++i) {
    const double length = static_cast<double>(lengths_[i]);
    const bool last = i == 1 + kSyncPhases;
    if (length < bit * (1 - kPhaseTolerance)) return std::nullopt;
    if (!last && length > bit * (1 + kPhaseTolerance)) return std::nullopt;
  }
  if (static_cast<double>(lengths_[0]) < kMinBreakBits * bit) return std::nullopt;
  if (static_cast<double>(lengths_[1]) < bit * (1 - kPhaseTolerance)) return std::nullopt;
  return bit;
}

}  // namespace lindec::noise
