/*
 * Checks that sources holding a waveform as a list of level changes and a source holding one level
 * per grid step answer alike through the SampleSource interface. One shared waveform is read
 * through both forms, rendered onto a grid and turned back into changes, which must reproduce the
 * list it came from. Empty sources, indexes out of range and unusable grids are covered too.
 */
#include "host/sample_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace lindec::host {
namespace {

struct Sample {
  int64_t time;
  uint32_t level;
  bool operator==(const Sample&) const = default;
};

// Both fields start at values no test expects, so a get that leaves either output unwritten shows
// up as a mismatch.
Sample at(const SampleSource& source, int32_t index) {
  Sample s{-1, 99};
  source.get(index, &s.time, &s.level);
  return s;
}

// The host's presentation of a run of samples: first, every change, last.
std::vector<Transition> toTransitions(const SampleSource& source) {
  std::vector<Transition> out;
  for (int32_t i = 0; i < source.count(); ++i) {
    const Sample s = at(source, i);
    // The test for i == 0 comes first because out is still empty then and out.back() would be
    // undefined. The last sample is kept even when its level repeats, since it alone tells where
    // the run ends.
    if (i == 0 || i == source.count() - 1 || s.level != out.back().level) {
      out.push_back({s.time, static_cast<uint8_t>(s.level)});
    }
  }
  return out;
}

bool sameTransitions(const std::vector<Transition>& a, const std::vector<Transition>& b) {
  // Unequal sizes must return here, because the loop indexes b by the length of a.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].time != b[i].time || a[i].level != b[i].level) return false;
  }
  return true;
}

// The line falls at 1030 and at 1090, which gives the two falling edges expected below. The final
// entry repeats level 1 and only marks the end of the waveform.
const std::vector<Transition> kBreakAndByte = {{1000, 1}, {1030, 0}, {1080, 1},
                                               {1090, 0}, {1100, 1}, {1160, 1}};

TEST(TransitionSource, PresentsEntriesAsGiven) {
  const TransitionSource owned(kBreakAndByte);
  const TransitionView viewed(kBreakAndByte);
  for (const SampleSource* source :
       {static_cast<const SampleSource*>(&owned), static_cast<const SampleSource*>(&viewed)}) {
    ASSERT_EQ(source->count(), 6);
    EXPECT_EQ(at(*source, 0), (Sample{1000, 1}));
    EXPECT_EQ(at(*source, 3), (Sample{1090, 0}));
    EXPECT_EQ(at(*source, 5), (Sample{1160, 1}));
    EXPECT_EQ(source->fallingEdges(), 2);
  }
}

TEST(SampleSources, OutOfRangeIndexesGiveTheLastSample) {
  const TransitionSource transitions(kBreakAndByte);
  const TransitionView view(kBreakAndByte);
  const DenseSource dense = DenseSource::fromTransitions(kBreakAndByte, 10);
  for (const SampleSource* source :
       {static_cast<const SampleSource*>(&transitions), static_cast<const SampleSource*>(&view),
        static_cast<const SampleSource*>(&dense)}) {
    const Sample last = at(*source, source->count() - 1);
    // Negative indexes also give the last sample, not the first. The extremes catch index
    // arithmetic that would overflow or wrap.
    for (int32_t index : {source->count(), source->count() + 1, -1, INT32_MIN, INT32_MAX}) {
      EXPECT_EQ(at(*source, index), last) << index;
    }
  }
}

TEST(SampleSources, EmptyGivesRecessiveAtTimeZero) {
  const TransitionSource transitions;
  const std::vector<Transition> none;
  const TransitionView view(none);
  const DenseSource dense;
  for (const SampleSource* source :
       {static_cast<const SampleSource*>(&transitions), static_cast<const SampleSource*>(&view),
        static_cast<const SampleSource*>(&dense)}) {
    EXPECT_EQ(source->count(), 0);
    EXPECT_EQ(source->fallingEdges(), 0);
    // Even without samples both outputs must be written, or the starting values -1 and 99 set by
    // at() would come back.
    EXPECT_EQ(at(*source, 0), (Sample{0, 1}));
    EXPECT_EQ(at(*source, -5), (Sample{0, 1}));
  }
}

TEST(SampleSources, FallingEdgesCountOnlyRecessiveToDominant) {
  // Any nonzero level is recessive; equal consecutive levels are no edge.
  const std::vector<uint8_t> levels = {0, 0, 1, 0, 0, 7, 0, 1, 1, 0};
  std::vector<Transition> transitions;
  for (size_t i = 0; i < levels.size(); ++i) {
    transitions.push_back({static_cast<int64_t>(i), levels[i]});
  }
  // The falls are at positions 3, 6 and 9; the one at 6 goes from 7 to 0. The leading 0 has no
  // sample before it and so counts as no edge.
  EXPECT_EQ(TransitionSource(transitions).fallingEdges(), 3);
  EXPECT_EQ(DenseSource(0, 1, levels).fallingEdges(), 3);
}

TEST(DenseSource, RendersEverySampleOnTheGrid) {
  const DenseSource dense = DenseSource::fromTransitions(kBreakAndByte, 10);
  EXPECT_EQ(dense.start(), 1000);
  EXPECT_EQ(dense.period(), 10);
  // The span of 160 in steps of 10 gives 16 intervals and so 17 samples, both ends included. The
  // change at 1030 lands on index 3, the one at 1080 on index 8.
  EXPECT_EQ(dense.levels(),
            (std::vector<uint8_t>{1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(at(dense, 9), (Sample{1090, 0}));
  EXPECT_EQ(dense.fallingEdges(), TransitionSource(kBreakAndByte).fallingEdges());
  // Presenting the samples as transitions gives back what they came from.
  EXPECT_TRUE(sameTransitions(toTransitions(dense), kBreakAndByte));
}

TEST(DenseSource, OffGridTransitionsTakeEffectAtTheNextSample) {
  // The fall at 25 first shows in the sample at 30, index 3, and the rise at 41 in the sample at
  // 50, index 5.
  const std::vector<Transition> offGrid = {{0, 1}, {25, 0}, {41, 1}, {95, 1}};
  const DenseSource dense = DenseSource::fromTransitions(offGrid, 10);
  // Samples at 0..90: the last transition at 95 falls between grid points.
  EXPECT_EQ(dense.levels(), (std::vector<uint8_t>{1, 1, 1, 0, 0, 1, 1, 1, 1, 1}));
}

TEST(DenseSource, DegenerateInputGivesAnEmptySource) {
  EXPECT_EQ(DenseSource::fromTransitions({}, 10).count(), 0);
  EXPECT_EQ(DenseSource::fromTransitions(kBreakAndByte, 0).count(), 0);
  EXPECT_EQ(DenseSource::fromTransitions(kBreakAndByte, -10).count(), 0);
  // Here the last entry is earlier than the first, so the span is negative and no sample fits.
  EXPECT_EQ(DenseSource::fromTransitions({{50, 1}, {10, 0}}, 10).count(), 0);
  // A single entry has a span of zero, which still holds one sample at its own time.
  const DenseSource one = DenseSource::fromTransitions({{70, 0}}, 10);
  ASSERT_EQ(one.count(), 1);
  EXPECT_EQ(at(one, 0), (Sample{70, 0}));
}

}  // namespace
}  // namespace lindec::host
