// Turns a stream of samples into the transition list, one sample at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/transition.h"

namespace lindec::capture {

// Keeps only what the host needs (first sample, changes, last sample), so
// readers can stream samples of any length through it.
class TransitionBuilder {
 public:
  // A sample at `time`, which the caller guarantees is not before the
  // previous one. A sample at the same time as the previous one replaces it
  // (the later value wins), which may cancel the change that one made.
  void sample(int64_t time, uint8_t level);
  // The capture goes on to `time` at the current level (a later sample that
  // changes nothing). Ignored before the first sample.
  void extendTo(int64_t time);

  // Room for `entries` transitions, when the caller knows their number.
  void reserve(size_t entries) { out_.reserve(entries); }

  bool empty() const { return out_.empty(); }
  int64_t lastTime() const { return lastTime_; }

  // The list, ending with the last sample; the builder is left empty.
  std::vector<host::Transition> finish();

 private:
  std::vector<host::Transition> out_;  // first sample and changes so far
  int64_t lastTime_ = 0;               // time of the latest sample
};

// The greatest common divisor of the differences between consecutive times;
// 0 for fewer than two entries.
int64_t timeStepGcd(const std::vector<host::Transition>& transitions);

}  // namespace lindec::capture
