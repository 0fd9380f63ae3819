/*
 * Presents a capture as indexed samples, either as its transitions (owned or borrowed) or rendered
 * on an even time grid. Each constructor that takes data works out the clamped count and the
 * falling-edge total once, which leaves get() a range check and an array read. A borrowed list
 * must therefore keep its contents while its view is in use, since neither number is computed
 * again.
 */
#include "host/sample_source.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace lindec::host {
namespace {

constexpr uint32_t kRecessive = 1;

int32_t indexableCount(size_t size) {
  return static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
}

}  // namespace

int64_t countFallingEdges(const std::vector<Transition>& transitions) {
  int64_t edges = 0;
  for (size_t i = 1; i < transitions.size(); ++i) {
    // Any nonzero level is recessive, so a change from 1 to 2 is no edge; levels 1, 0, 0, 1, 0
    // give 2.
    if (transitions[i - 1].level != 0 && transitions[i].level == 0) ++edges;
  }
  return edges;
}

int64_t countFallingEdges(const std::vector<uint8_t>& levels) {
  int64_t edges = 0;
  for (size_t i = 1; i < levels.size(); ++i) {
    if (levels[i - 1] != 0 && levels[i] == 0) ++edges;
  }
  return edges;
}

// transitions_ is declared first in the class and so initialised first; the count and the edges
// are taken from the member because the parameter has been moved from by then.
TransitionSource::TransitionSource(std::vector<Transition> transitions)
    : transitions_(std::move(transitions)),
      count_(indexableCount(transitions_.size())),
      fallingEdges_(countFallingEdges(transitions_)) {}

namespace {

// Entry `index` of the first `count` transitions, by the rule of get().
void transitionAt(const std::vector<Transition>& transitions, int32_t count, int32_t index,
                  int64_t* time, uint32_t* level) {
  // One unsigned compare catches both negative and too-large indexes.
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(count)) {
    // With a count of 0 every index fails the compare, and there is no last entry to fall back on.
    if (count == 0) {
      *time = 0;
      *level = kRecessive;
      return;
    }
    index = count - 1;
  }
  const Transition& t = transitions[static_cast<size_t>(index)];
  *time = t.time;
  *level = t.level;
}

}  // namespace

void TransitionSource::get(int32_t index, int64_t* time, uint32_t* level) const {
  transitionAt(transitions_, count_, index, time, level);
}

TransitionView::TransitionView(const std::vector<Transition>& transitions)
    : transitions_(&transitions),
      count_(indexableCount(transitions.size())),
      fallingEdges_(countFallingEdges(transitions)) {}

void TransitionView::get(int32_t index, int64_t* time, uint32_t* level) const {
  transitionAt(*transitions_, count_, index, time, level);
}

DenseSource::DenseSource(int64_t start, int64_t period, std::vector<uint8_t> levels)
    : start_(start),
      period_(period),
      levels_(std::move(levels)),
      count_(indexableCount(levels_.size())),
      fallingEdges_(countFallingEdges(levels_)) {}

DenseSource DenseSource::fromTransitions(const std::vector<Transition>& transitions,
                                         int64_t samplePeriod) {
  if (transitions.empty() || samplePeriod <= 0) return DenseSource();
  const int64_t start = transitions.front().time;
  const int64_t span = transitions.back().time - start;
  if (span < 0) return DenseSource();  // not in time order
  // The 1 added is the sample at start itself: a span of 1000 with period 300 gives 4 samples, at
  // offsets 0, 300, 600 and 900.
  const int64_t samples = std::min<int64_t>(span / samplePeriod + 1, INT32_MAX);

  std::vector<uint8_t> levels;
  levels.reserve(static_cast<size_t>(samples));
  size_t next = 0;  // first transition not yet in effect
  uint8_t level = transitions.front().level;
  for (int64_t i = 0; i < samples; ++i) {
    const int64_t time = start + i * samplePeriod;
    // Several transitions may fall within one period, and the latest wins, so a pulse shorter than
    // the period can vanish. next only moves forward, which keeps the whole rendering to one walk
    // over the list.
    while (next < transitions.size() && transitions[next].time <= time) {
      level = transitions[next].level;
      ++next;
    }
    levels.push_back(level);
  }
  // The edge total comes from the rendered levels, so it can be lower than that of the
  // transitions.
  return DenseSource(start, samplePeriod, std::move(levels));
}

void DenseSource::get(int32_t index, int64_t* time, uint32_t* level) const {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(count_)) {
    if (count_ == 0) {
      *time = 0;
      *level = kRecessive;
      return;
    }
    // The time is computed from the clamped index too, so it stays that of the last sample.
    index = count_ - 1;
  }
  *time = start_ + static_cast<int64_t>(index) * period_;
  *level = levels_[static_cast<size_t>(index)];
}

}  // namespace lindec::host
