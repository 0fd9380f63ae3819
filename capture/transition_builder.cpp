/*
 * Compares each sample with the last entry kept; lastTime_ moves on even when nothing is stored,
 * so finish() can close the list at the true end.
 */
#include "capture/transition_builder.h"

#include <cstddef>
#include <numeric>
#include <utility>

namespace lindec::capture {

void TransitionBuilder::sample(int64_t time, uint8_t level) {
  level = level ? 1 : 0;
  if (out_.empty()) {
    out_.push_back({time, level});
  } else if (time == out_.back().time) {
    // The sample this one replaces was a change (or the first sample).
    out_.back().level = level;
    // With 0 at 0 ns and 1 at 5 ns stored, a further 0 at 5 ns makes the last entry repeat the one
    // before, so it is dropped.
    if (out_.size() >= 2 && out_[out_.size() - 2].level == level) out_.pop_back();
  } else if (level != out_.back().level) {
    out_.push_back({time, level});
  }
  lastTime_ = time;
}

void TransitionBuilder::extendTo(int64_t time) {
  if (!out_.empty() && time > lastTime_) lastTime_ = time;
}

std::vector<host::Transition> TransitionBuilder::finish() {
  if (!out_.empty() && lastTime_ > out_.back().time) out_.push_back({lastTime_, out_.back().level});
  lastTime_ = 0;
  return std::exchange(out_, {});
}

int64_t timeStepGcd(const std::vector<host::Transition>& transitions) {
  int64_t g = 0;
  // gcd(0, d) is d, so the first difference seeds g; once g is 1 it cannot change.
  for (size_t i = 1; i < transitions.size() && g != 1; ++i)
    g = std::gcd(g, transitions[i].time - transitions[i - 1].time);
  return g;
}

}  // namespace lindec::capture
