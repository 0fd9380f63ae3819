// The parts of the analysis that each frame adds to in turn: the
// per-identifier table, the bus summary and the longest frames.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "analysis/bus_analysis.h"
#include "analysis/running_stats.h"

namespace lindec::analysis {

// Whether the frame has a fault (faults/frame_faults.h): an event-triggered
// answer that is not one of its frames counts, a slave-response header no
// slave answered does not.
bool isError(const FrameTiming& frame);

// One entry per identifier seen, in ascending order; names at the
// generation of each identifier's first header. A response space is
// measured from the identifier's end as ten bit times of the sync field's
// estimate, which is off by a part of a sample per edge: a response that
// follows at once can measure a little below zero, which within that error
// (of a capture with samples `samplePeriodNs` apart) is no overlap and
// counts as none. A tally whose response spaces nobody shows may leave
// the sample period out.
class IdentifierTally {
 public:
  explicit IdentifierTally(const LdfView* ldf, int64_t samplePeriodNs = 0)
      : ldf_(ldf), samplePeriodNs_(samplePeriodNs) {}
  void add(const FrameTiming& frame, uint32_t generation);
  std::vector<IdentifierStats> finish();

 private:
  struct PerId {
    IdentifierStats stats;
    RunningStats periods;
    RunningStats responseSpaces;
    int64_t lastStart = 0;
    std::unordered_set<std::string> data;  // each content as a byte string
  };
  const LdfView* ldf_;
  int64_t samplePeriodNs_;
  std::map<uint8_t, PerId> ids_;
};

// Frame count, errors, load and baud range.
class BusTally {
 public:
  void add(const FrameTiming& frame);
  void addTransitions(std::span<const host::Transition> transitions);
  BusSummary finish(int64_t samplePeriodNs) const;

 private:
  std::optional<int64_t> start_;
  int64_t end_ = 0;
  uint64_t frames_ = 0, errors_ = 0;
  double busy_ = 0;
  double baudSum_ = 0, baudMin_ = 0, baudMax_ = 0;
};

// The answered frames longest against their nominal time, ranked as one
// partial sort over all of them would rank them (ties included), while
// keeping only `keep` of them: the one ranking every view of the longest
// frames shows, each asking for its own count.
class LongestFrames {
 public:
  explicit LongestFrames(size_t keep) : keep_(keep) {}
  void add(const FrameTiming& frame);
  std::vector<FrameTiming> finish();

 private:
  size_t keep_;
  bool heap_ = false;
  std::vector<FrameTiming> kept_;
};

}  // namespace lindec::analysis
