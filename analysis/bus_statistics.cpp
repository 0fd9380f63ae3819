// The per-identifier table, the bus summary and the bus events.
#include "analysis/bus_statistics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <unordered_set>

namespace lindec::analysis {

namespace {

// These are the same five flags that identifierStats counts one by one, so a frame is an error
// here exactly when it adds to at least one of those counters.
constexpr uint8_t kErrorFlags =
    PhysicalBitError | PidError | Incomplete | IdUndefined | ChecksumError;
constexpr uint8_t kMasterRequestId = 0x3C;
constexpr uint8_t kGoToSleepByte = 0x00;
// A wake-up pulse is dominant for 250 us to 5 ms; the bus sleeps after
// four seconds of recessive line.
constexpr int64_t kWakeUpMinNs = 250'000;
constexpr int64_t kWakeUpMaxNs = 5'000'000;
constexpr double kSleepNs = 4e9;

// Collects figures in a single pass without storing the values. The first value sets both minimum
// and maximum; otherwise the initial zeros would take part in the comparison.
struct Accumulator {
  uint64_t count = 0;
  double sum = 0, sumSquares = 0, min = 0, max = 0;

  void add(double value) {
    min = count == 0 ? value : std::min(min, value);
    max = count == 0 ? value : std::max(max, value);
    sum += value;
    sumSquares += value * value;
    ++count;
  }
  std::optional<PeriodStats> stats() const {
    if (count == 0) return std::nullopt;
    const double mean = sum / static_cast<double>(count);
    // Mean of the squares minus the square of the mean. Rounding can push this slightly below zero
    // when the values are nearly equal, and the square root would then be NaN.
    const double variance = std::max(0.0, sumSquares / static_cast<double>(count) - mean * mean);
    return PeriodStats{min, mean, max, std::sqrt(variance)};
  }
};

}  // namespace

std::optional<PeriodStats> summarise(const std::vector<double>& values) {
  Accumulator all;
  for (double value : values)
    all.add(value);
  auto stats = all.stats();
  // Replaces the accumulator's deviation. For 10, 12 and 14 the mean is 12, the squares add up to
  // 8, and the result is the root of 8 / 3, about 1.63.
  if (stats) {
    // Two passes for the deviation: periods are large numbers close together.
    double squares = 0;
    for (double value : values)
      squares += (value - stats->mean) * (value - stats->mean);
    stats->stddev = std::sqrt(squares / static_cast<double>(values.size()));
  }
  return stats;
}

bool isError(const FrameTiming& frame) {
  return (frame.flags & kErrorFlags) != 0;
}

std::vector<IdentifierStats> identifierStats(const std::vector<FrameTiming>& frames,
                                             const LdfView* ldf,
                                             std::span<const Layer2Record> layer2) {
  struct PerId {
    IdentifierStats stats;
    std::vector<double> periods;
    int64_t lastStart = 0;
    std::unordered_set<std::string> data;  // each content as a byte string
  };
  // The ordered map is what makes the result ascend by identifier.
  std::map<uint8_t, PerId> ids;
  for (const FrameTiming& frame : frames) {
    PerId& entry = ids[frame.id];
    IdentifierStats& stats = entry.stats;
    // The count is still zero only at the first sight of an identifier, since it is raised further
    // down. The name is looked up just then.
    if (stats.headers == 0) {
      stats.id = frame.id;
      if (ldf != nullptr) {
        // Without a layer-2 record for the frame, generation 0 is used for the lookup.
        const uint32_t generation =
            frame.index >= 0 && static_cast<size_t>(frame.index) < layer2.size()
                ? layer2[static_cast<size_t>(frame.index)].configGeneration
                : 0;
        if (auto known = ldf->frameById(frame.id, generation)) stats.name = known->name;
      }
    } else {
      // Measured from break to break, so n headers give n - 1 periods and a single header leaves
      // the period statistics empty. The frames must be in time order, or periods would come out
      // negative.
      entry.periods.push_back(static_cast<double>(frame.start - entry.lastStart));
    }
    entry.lastStart = frame.start;
    ++stats.headers;
    // One received byte is enough to count as answered. If that leaves no data bytes, the empty
    // content still counts as one distinct content.
    if (frame.responseBytes > 0) {
      ++stats.answered;
      entry.data.emplace(frame.data.begin(), frame.data.end());
    }
    // Each test adds 0 or 1. A frame with several flags is counted in several columns, so their
    // sum can exceed the number of frames with errors.
    stats.parity += (frame.flags & PidError) != 0;
    stats.checksum += (frame.flags & ChecksumError) != 0;
    stats.incomplete += (frame.flags & Incomplete) != 0;
    stats.framing += (frame.flags & PhysicalBitError) != 0;
    stats.undefined += (frame.flags & IdUndefined) != 0;
  }
  std::vector<IdentifierStats> out;
  for (auto& [id, entry] : ids) {
    entry.stats.periodNs = summarise(entry.periods);
    entry.stats.distinctData = entry.data.size();
    out.push_back(std::move(entry.stats));
  }
  return out;
}

BusSummary busSummary(const AnalysisInput& input, const std::vector<FrameTiming>& frames) {
  BusSummary bus;
  // Without transitions start and end stay 0, and the load stays 0 as well because the division is
  // skipped.
  if (!input.transitions.empty()) {
    bus.start = input.transitions.front().time;
    bus.end = input.transitions.back().time;
  }
  bus.samplePeriod = input.samplePeriodNs;
  bus.frames = frames.size();
  Accumulator baud;
  double busy = 0;
  for (const FrameTiming& frame : frames) {
    bus.errors += isError(frame);
    // An unanswered header is busy up to the end of its identifier. Two frames of 5 ms in a 100 ms
    // capture give a load of 0.1.
    busy += frame.end - static_cast<double>(frame.start);
    baud.add(frame.baud);
  }
  if (bus.end > bus.start)
    bus.load = std::min(1.0, busy / static_cast<double>(bus.end - bus.start));
  if (auto stats = baud.stats()) {
    bus.baudMin = stats->min;
    bus.baudMean = stats->mean;
    bus.baudMax = stats->max;
  }
  return bus;
}

std::vector<BusEvent> busEvents(const AnalysisInput& input,
                                const std::vector<FrameTiming>& frames) {
  std::vector<BusEvent> events;
  const auto transitions = input.transitions;
  // Frames are in time order; a pulse inside one is part of it.
  size_t frame = 0;
  // Filled in record order, which has to be time order for the binary search below.
  std::vector<int64_t> breaks;
  for (const Layer1Record& record : input.layer1) {
    if (record.kind == KindBreak) breaks.push_back(record.startTime);
  }
  // Starts at 1 because a falling edge needs the entry before it, and stops short of the last
  // entry, which only marks the end of the capture.
  for (size_t i = 1; i + 1 < transitions.size(); ++i) {
    if (transitions[i].level != 0 || transitions[i - 1].level == 0) continue;
    const int64_t fall = transitions[i].time;
    // The pulse ends at the next recessive entry (the last entry is only the
    // capture's end, not an edge).
    size_t rise = i + 1;
    while (rise + 1 < transitions.size() && transitions[rise].level == 0)
      ++rise;
    // The line stays dominant up to the last entry, so no later falling edge exists and the whole
    // search can end.
    if (transitions[rise].level == 0) break;
    const int64_t length = transitions[rise].time - fall;
    if (length < kWakeUpMinNs || length > kWakeUpMaxNs) continue;
    // Falling edges come in ascending order, so this position never has to go back. Frames that
    // ended by this edge cannot contain it or a later one.
    while (frame < frames.size() && frames[frame].end <= static_cast<double>(fall))
      ++frame;
    if (frame < frames.size() && frames[frame].start <= fall) continue;
    // A break can itself last as long as a wake-up pulse: 13 bits at 19200 baud take about 677 us.
    // This catches breaks that did not lead to a measured frame.
    if (std::binary_search(breaks.begin(), breaks.end(), fall)) continue;
    BusEvent wakeUp;
    wakeUp.type = BusEvent::Type::WakeUp;
    wakeUp.start = fall;
    wakeUp.lengthNs = static_cast<double>(length);
    events.push_back(wakeUp);
  }
  // The first header after each wake-up, unless another wake-up came first.
  for (size_t w = 0; w < events.size(); ++w) {
    // The list holds nothing but wake-ups at this point, so this loop has to run before sleeps and
    // go-to-sleep commands are added.
    const double end = static_cast<double>(events[w].start) + events[w].lengthNs;
    auto next = std::lower_bound(frames.begin(), frames.end(), end,
                                 [](const FrameTiming& f, double t) { return f.start < t; });
    if (next == frames.end()) continue;
    // The header belongs to the later pulse, so this one keeps no delay.
    if (w + 1 < events.size() && events[w + 1].start < next->start) continue;
    events[w].firstHeaderDelayNs = static_cast<double>(next->start) - end;
  }

  const int64_t captureEnd = transitions.empty() ? 0 : transitions.back().time;
  for (const FrameTiming& f : frames) {
    // The line after the frame stays recessive until the next falling edge.
    auto next = std::upper_bound(transitions.begin(), transitions.end(), f.end,
                                 [](double t, const host::Transition& e) { return t < e.time; });
    // Skips recessive entries but stops at the last one, so that entry can be told apart from a
    // real edge.
    while (next != transitions.end() && next + 1 != transitions.end() && next->level != 0)
      ++next;
    const bool toEnd =
        next == transitions.end() || next->level != 0 || next + 1 == transitions.end();
    const double until = toEnd ? static_cast<double>(captureEnd) : static_cast<double>(next->time);
    // A frame ending at 1.0 s with the next falling edge at 5.5 s gives a sleep of 4.5 s. That
    // edge may be a wake-up pulse as well as a break.
    if (until - f.end >= kSleepNs) {
      BusEvent sleep;
      sleep.type = BusEvent::Type::Sleep;
      sleep.start = static_cast<int64_t>(std::llround(f.end));
      sleep.lengthNs = until - f.end;
      sleep.untilCaptureEnd = toEnd;
      events.push_back(sleep);
    }
    // The index is used directly, so the frames must have been measured from this same input.
    const Layer2Record* record =
        input.layer2 && f.index >= 0 ? &(*input.layer2)[static_cast<size_t>(f.index)] : nullptr;
    // A go-to-sleep command is the master request identifier with correct parity and a first data
    // byte of zero. Where a layer-2 record exists, it must hold data itself, so bytes taken from
    // layer 1 alone do not count.
    if (f.id == kMasterRequestId && !(f.flags & PidError) && !f.data.empty() &&
        f.data.front() == kGoToSleepByte && (record == nullptr || record->dataCount > 0)) {
      BusEvent goToSleep;
      goToSleep.type = BusEvent::Type::GoToSleep;
      goToSleep.start = f.start;
      events.push_back(goToSleep);
    }
  }
  // For one frame the sleep, which starts at its end, is added before the go-to-sleep command,
  // which starts at its break, and all wake-ups come before both. Sorting restores time order.
  std::stable_sort(events.begin(), events.end(),
                   [](const BusEvent& a, const BusEvent& b) { return a.start < b.start; });
  return events;
}

}  // namespace lindec::analysis
