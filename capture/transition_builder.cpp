#include "capture/transition_builder.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <numeric>
#include <utility>

namespace lindec::capture {

namespace {
// Taken entries are dropped from the front once they are this many and at
// least half of the list, so taking stays linear in the entries.
constexpr size_t kCompactAfter = 4096;
}  // namespace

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

void TransitionBuilder::end() {
  if (ended_) return;
  if (!out_.empty() && lastTime_ > out_.back().time) out_.push_back({lastTime_, out_.back().level});
  ended_ = true;
}

size_t TransitionBuilder::settledEnd() const {
  if (ended_) return out_.size();
  return out_.size() > kUnsettled ? out_.size() - kUnsettled : 0;
}

void TransitionBuilder::take(std::vector<host::Transition>* block, size_t max) {
  const size_t settled = settledEnd();
  if (settled <= head_) return;
  const size_t n = std::min(max, settled - head_);
  const auto from = out_.begin() + static_cast<std::ptrdiff_t>(head_);
  block->insert(block->end(), from, from + static_cast<std::ptrdiff_t>(n));
  head_ += n;
  if (head_ == out_.size()) {
    out_.clear();
    head_ = 0;
  } else if (head_ >= kCompactAfter && head_ * 2 >= out_.size()) {
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
}

void TransitionBuilder::takeLive(std::vector<host::Transition>* block, size_t max) {
  if (ended_ || out_.empty()) {
    take(block, max);
    return;
  }
  const size_t settled = lastTime_ > out_.back().time ? out_.size() : out_.size() - 1;
  if (settled <= head_) return;
  const size_t n = std::min(max, settled - head_);
  const auto from = out_.begin() + static_cast<std::ptrdiff_t>(head_);
  block->insert(block->end(), from, from + static_cast<std::ptrdiff_t>(n));
  head_ += n;
  // The last two entries stay, taken or not: a later sample compares with
  // the last, and one that cancels it reads the one before.
  if (head_ >= kCompactAfter && head_ * 2 >= out_.size()) {
    const size_t drop = std::min(head_, out_.size() - kUnsettled);
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(drop));
    head_ -= drop;
  }
}

int64_t TransitionBuilder::settledStepGcd() const {
  int64_t g = 0;
  const size_t settled = settledEnd();
  for (size_t i = head_ + 1; i < settled && g != 1; ++i)
    g = std::gcd(g, out_[i].time - out_[i - 1].time);
  return g;
}

std::vector<host::Transition> TransitionBuilder::finish() {
  end();
  std::vector<host::Transition> list;
  if (head_ == 0) {
    list = std::exchange(out_, {});
  } else {
    list.assign(out_.begin() + static_cast<std::ptrdiff_t>(head_), out_.end());
    out_.clear();
  }
  head_ = 0;
  lastTime_ = 0;
  ended_ = false;
  return list;
}

int64_t timeStepGcd(const std::vector<host::Transition>& transitions) {
  int64_t g = 0;
  // gcd(0, d) is d, so the first difference seeds g; once g is 1 it cannot change.
  for (size_t i = 1; i < transitions.size() && g != 1; ++i)
    g = std::gcd(g, transitions[i].time - transitions[i - 1].time);
  return g;
}

}  // namespace lindec::capture
