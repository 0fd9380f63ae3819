// The per-identifier table, the bus summary and the longest frames.
#include "analysis/bus_statistics.h"

#include <algorithm>
#include <cmath>

namespace lindec::analysis {

namespace {

// Measured in sample periods, so the tolerance scales with the capture's resolution.
constexpr double kSpaceErrorSamples = 4;

// With samples 100 ns apart the error is 400 ns: a space of -300 becomes 0, while -500 stays
// negative as a real overlap. A period of 0 counts as 1, which leaves a tolerance of 4 ns.
double responseSpace(double measuredNs, int64_t samplePeriodNs) {
  const double error =
      kSpaceErrorSamples * static_cast<double>(std::max<int64_t>(1, samplePeriodNs));
  return measuredNs < 0 && measuredNs >= -error ? 0.0 : measuredNs;
}

// Both frames need a frameNs and a positive nominal time, which LongestFrames::add checks before
// it keeps one. As the heap's ordering it puts the smallest ratio on top.
bool longerThan(const FrameTiming& x, const FrameTiming& y) {
  return *x.frameNs / x.nominalFrameNs > *y.frameNs / y.nominalFrameNs;
}

}  // namespace

bool isError(const FrameTiming& frame) {
  return frame.faults != 0;
}

void IdentifierTally::add(const FrameTiming& frame, uint32_t generation) {
  PerId& entry = ids_[frame.id];
  IdentifierStats& stats = entry.stats;
  // operator[] has just made the entry if no header is counted yet; a first header has no period,
  // so n headers give n - 1 periods.
  if (stats.headers == 0) {
    stats.id = frame.id;
    if (ldf_ != nullptr) {
      if (auto known = ldf_->frameById(frame.id, generation)) stats.name = known->name;
    }
  } else {
    entry.periods.add(frame.start - entry.lastStart);
  }
  entry.lastStart = frame.start;
  ++stats.headers;
  if (frame.responseBytes > 0) {
    ++stats.answered;
    // A set, so repeated contents collapse and its size is the number of distinct ones.
    entry.data.emplace(frame.data.begin(), frame.data.end());
  }
  if (frame.responseSpaceNs) {
    entry.responseSpaces.add(std::llround(responseSpace(*frame.responseSpaceNs, samplePeriodNs_)));
  }
  using namespace faults;
  // A frame with several faults counts under each of them here, but as one error in BusTally.
  stats.parity += hasFault(frame.faults, FaultParity);
  stats.checksum += hasFault(frame.faults, FaultChecksum);
  stats.incomplete += hasFault(frame.faults, FaultIncomplete);
  stats.noResponse += hasFault(frame.faults, FaultNoResponse);
  stats.framing += hasFault(frame.faults, FaultFraming);
  stats.undefined += hasFault(frame.faults, FaultUndefined);
}

std::vector<IdentifierStats> IdentifierTally::finish() {
  std::vector<IdentifierStats> out;
  for (auto& [id, entry] : ids_) {
    entry.stats.periodNs = entry.periods.stats();
    entry.stats.distinctData = entry.data.size();
    entry.stats.responseSpaceNs = entry.responseSpaces.stats();
    out.push_back(std::move(entry.stats));
  }
  ids_.clear();
  return out;
}

void BusTally::add(const FrameTiming& frame) {
  errors_ += isError(frame);
  busy_ += frame.end - static_cast<double>(frame.start);
  // The first frame seeds both bounds; the initial 0 would otherwise stay the minimum.
  baudMin_ = frames_ == 0 ? frame.baud : std::min(baudMin_, frame.baud);
  baudMax_ = frames_ == 0 ? frame.baud : std::max(baudMax_, frame.baud);
  baudSum_ += frame.baud;
  ++frames_;
}

void BusTally::addTransitions(std::span<const host::Transition> transitions) {
  if (transitions.empty()) return;
  // The start is kept from the first non-empty span and the end is overwritten by each later one,
  // so spans must come in time order.
  if (!start_) start_ = transitions.front().time;
  end_ = transitions.back().time;
}

BusSummary BusTally::finish(int64_t samplePeriodNs) const {
  BusSummary bus;
  if (start_) {
    bus.start = *start_;
    bus.end = end_;
  }
  bus.samplePeriod = samplePeriodNs;
  bus.frames = frames_;
  bus.errors = errors_;
  // Without a positive duration the load keeps its default. The cap matters because a frame counts
  // whole even if it runs past the end: 12 ms of frames in a 10 ms interval gives 1.0, not 1.2.
  if (bus.end > bus.start)
    bus.load = std::min(1.0, busy_ / static_cast<double>(bus.end - bus.start));
  if (frames_ > 0) {
    bus.baudMin = baudMin_;
    bus.baudMean = baudSum_ / static_cast<double>(frames_);
    bus.baudMax = baudMax_;
  }
  return bus;
}

// The steps of a heap selection over the whole sequence: the first `keep`
// frames form a heap whose top is the shortest kept, and each later frame
// longer than that top takes its place.
void LongestFrames::add(const FrameTiming& frame) {
  // A frame without a nominal time has no ratio to rank by.
  if (!frame.frameNs || !(frame.nominalFrameNs > 0) || keep_ == 0) return;
  if (kept_.size() < keep_) {
    kept_.push_back(frame);
    if (kept_.size() == keep_) {
      std::make_heap(kept_.begin(), kept_.end(), longerThan);
      heap_ = true;
    }
    return;
  }
  // A frame that only equals the shortest kept ratio does not displace it.
  if (!longerThan(frame, kept_.front())) return;
  kept_.push_back(frame);
  std::pop_heap(kept_.begin(), kept_.end(), longerThan);
  kept_.pop_back();
}

std::vector<FrameTiming> LongestFrames::finish() {
  // With fewer than `keep_` frames no heap was built yet, and sort_heap needs one. Sorting by
  // longerThan then puts the longest first.
  if (!heap_) std::make_heap(kept_.begin(), kept_.end(), longerThan);
  std::sort_heap(kept_.begin(), kept_.end(), longerThan);
  heap_ = false;
  return std::move(kept_);
}

}  // namespace lindec::analysis
