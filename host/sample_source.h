// The samples the host hands the layer-1 decoder through getSample.
#pragma once

#include <cstdint>
#include <vector>

#include "host/transition.h"

namespace lindec::host {

// An indexed run of (time, level) samples. get() is called once per sample in
// the decoder's inner loop, so implementations keep it to an array read.
//
// get() never fails: an index outside 0..count()-1 yields the last sample,
// and an empty source yields time 0 at recessive level (1). `time` and
// `level` must not be null.
class SampleSource {
 public:
  virtual ~SampleSource() = default;
  virtual int32_t count() const = 0;
  virtual void get(int32_t index, int64_t* time, uint32_t* level) const = 0;
  // Changes from recessive to dominant between consecutive samples; the
  // host sizes layer-1 output from it.
  virtual int64_t fallingEdges() const = 0;
};

// Counts recessive-to-dominant changes between consecutive levels.
int64_t countFallingEdges(const std::vector<Transition>& transitions);
int64_t countFallingEdges(const std::vector<uint8_t>& levels);

// A capture as its transitions, presented as they are given. Entries past
// INT32_MAX cannot be indexed and are not counted.
class TransitionSource final : public SampleSource {
 public:
  TransitionSource() = default;
  explicit TransitionSource(std::vector<Transition> transitions);

  int32_t count() const override { return count_; }
  void get(int32_t index, int64_t* time, uint32_t* level) const override;
  int64_t fallingEdges() const override { return fallingEdges_; }
  const std::vector<Transition>& transitions() const { return transitions_; }

 private:
  std::vector<Transition> transitions_;
  int32_t count_ = 0;
  int64_t fallingEdges_ = 0;
};

// The same, presenting a list held elsewhere, which must outlive it: a
// command that runs several passes over one capture keeps a single copy
// (the list is the largest thing a long capture holds).
class TransitionView final : public SampleSource {
 public:
  explicit TransitionView(const std::vector<Transition>& transitions);

  int32_t count() const override { return count_; }
  void get(int32_t index, int64_t* time, uint32_t* level) const override;
  int64_t fallingEdges() const override { return fallingEdges_; }

 private:
  const std::vector<Transition>* transitions_;
  int32_t count_ = 0;
  int64_t fallingEdges_ = 0;
};

// Every sample of a capture: sample i lies at start + i * period.
class DenseSource final : public SampleSource {
 public:
  DenseSource() = default;
  DenseSource(int64_t start, int64_t period, std::vector<uint8_t> levels);

  // Renders `transitions` on the grid first.time + i * samplePeriod up to the
  // last transition's time; each sample takes the level of the latest
  // transition at or before it. Empty when `transitions` is empty or
  // samplePeriod is not positive; at most INT32_MAX samples.
  static DenseSource fromTransitions(const std::vector<Transition>& transitions,
                                     int64_t samplePeriod);

  int32_t count() const override { return count_; }
  void get(int32_t index, int64_t* time, uint32_t* level) const override;
  int64_t fallingEdges() const override { return fallingEdges_; }
  int64_t start() const { return start_; }
  int64_t period() const { return period_; }
  const std::vector<uint8_t>& levels() const { return levels_; }

 private:
  int64_t start_ = 0;
  int64_t period_ = 0;
  std::vector<uint8_t> levels_;
  int32_t count_ = 0;
  int64_t fallingEdges_ = 0;
};

}  // namespace lindec::host
