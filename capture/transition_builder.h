// Turns a stream of samples into the transition list, one sample at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/transition.h"

namespace lindec::capture {

// Keeps only what the host needs (first sample, changes, last sample), so
// readers can stream samples of any length through it. The list can be
// taken from the front while samples still arrive: only the last entry can
// still change or vanish (a later sample at its time), and the pop that
// undoes it reads the level of the one before, so every entry but the last
// two is settled.
class TransitionBuilder {
 public:
  // Entries at the back that a later sample may still need.
  static constexpr size_t kUnsettled = 2;

  // A sample at `time`, which the caller guarantees is not before the
  // previous one. A sample at the same time as the previous one replaces it
  // (the later value wins), which may cancel the change that one made.
  void sample(int64_t time, uint8_t level);
  // The capture goes on to `time` at the current level (a later sample that
  // changes nothing). Ignored before the first sample.
  void extendTo(int64_t time);

  // Room for `entries` transitions, when the caller knows their number.
  void reserve(size_t entries) { out_.reserve(entries); }

  // No sample yet.
  bool empty() const { return out_.empty() && !ended_; }
  int64_t lastTime() const { return lastTime_; }
  // Entries not yet taken.
  size_t held() const { return out_.size() - head_; }

  // Adds the last sample: from here on every entry is settled and no
  // sample may follow.
  void end();
  // Moves up to `max` settled entries from the front to the end of *block.
  void take(std::vector<host::Transition>* block, size_t max);
  // The same for a live input, which cannot wait for two more entries:
  // every entry is settled but the last, and the last too once a later
  // sample was seen (no sample can come at its time any more).
  void takeLive(std::vector<host::Transition>* block, size_t max);
  // The greatest common divisor of the steps between the settled entries
  // not yet taken; 0 for fewer than two.
  int64_t settledStepGcd() const;

  // The list, ending with the last sample; the builder is left empty.
  std::vector<host::Transition> finish();

 private:
  size_t settledEnd() const;

  std::vector<host::Transition> out_;  // first sample and changes so far
  size_t head_ = 0;                    // entries of out_ already taken
  int64_t lastTime_ = 0;               // time of the latest sample
  bool ended_ = false;
};

// The greatest common divisor of the differences between consecutive times;
// 0 for fewer than two entries.
int64_t timeStepGcd(const std::vector<host::Transition>& transitions);

}  // namespace lindec::capture
