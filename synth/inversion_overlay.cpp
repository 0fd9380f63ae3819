#include "synth/inversion_overlay.h"

#include <algorithm>
#include <stdexcept>

namespace lindec::synth {

namespace {

// Any level other than dominant reads as recessive.
uint8_t normalized(uint8_t level) {
  return level == 0 ? 0 : 1;
}

// The times at which the inversion mask toggles. An interval toggles it at
// both ends; two toggles at the same time cancel, so only times that occur
// an odd number of times are kept.
std::vector<int64_t> maskToggles(std::span<const Interval> intervals, int64_t first, int64_t last) {
  std::vector<int64_t> times;
  for (const Interval& interval : intervals) {
    if (interval.end < interval.start) throw std::invalid_argument("interval ends before start");
    if (interval.end == interval.start) continue;
    if (interval.start < first || interval.end > last) {
      throw std::out_of_range("inverted interval outside the capture");
    }
    times.push_back(interval.start);
    times.push_back(interval.end);
  }
  std::sort(times.begin(), times.end());

  std::vector<int64_t> toggles;
  for (size_t i = 0; i < times.size();) {
    size_t j = i;
    while (j < times.size() && times[j] == times[i])
      ++j;
    if ((j - i) % 2 == 1) toggles.push_back(times[i]);
    i = j;
  }
  return toggles;
}

}  // namespace

std::vector<host::Transition> invertOver(std::span<const host::Transition> line,
                                         std::span<const Interval> intervals) {
  if (line.empty()) throw std::invalid_argument("empty transition list");
  const int64_t first = line.front().time;
  const int64_t last = line.back().time;
  const std::vector<int64_t> toggles = maskToggles(intervals, first, last);

  uint8_t lineLevel = normalized(line.front().level);
  uint8_t mask = 0;
  size_t nextToggle = 0;
  if (nextToggle < toggles.size() && toggles[nextToggle] == first) {
    mask ^= 1;
    ++nextToggle;
  }

  std::vector<host::Transition> out;
  out.reserve(line.size() + toggles.size() + 1);
  out.push_back({first, static_cast<uint8_t>(lineLevel ^ mask)});

  // Walk both lists in time order; an entry is emitted only where the
  // combined level actually changes.
  size_t nextEntry = 1;
  while (nextEntry < line.size() || nextToggle < toggles.size()) {
    const bool entryFirst =
        nextToggle == toggles.size() ||
        (nextEntry < line.size() && line[nextEntry].time <= toggles[nextToggle]);
    const int64_t time = entryFirst ? line[nextEntry].time : toggles[nextToggle];
    if (nextEntry < line.size() && line[nextEntry].time == time) {
      lineLevel = normalized(line[nextEntry].level);
      ++nextEntry;
    }
    if (nextToggle < toggles.size() && toggles[nextToggle] == time) {
      mask ^= 1;
      ++nextToggle;
    }
    const auto level = static_cast<uint8_t>(lineLevel ^ mask);
    if (level != out.back().level) out.push_back({time, level});
  }

  if (out.back().time != last) out.push_back({last, out.back().level});
  return out;
}

}  // namespace lindec::synth
