/*
 * Sweeps the line's entries and the borders of the forced intervals together in time order,
 * keeping a count of open intervals for each level. At each time the counts decide the level, the
 * line's own showing only when both are zero, and an entry is written only on a change.
 */
#include "synth/level_overlay.h"

#include <algorithm>
#include <stdexcept>

namespace lindec::synth {

std::vector<host::Transition> forceOver(std::span<const host::Transition> line,
                                        std::span<const ForcedInterval> intervals) {
  // Returns before the intervals are checked; front() and back() below need an entry.
  if (line.empty()) return {};
  const int64_t first = line.front().time;
  const int64_t last = line.back().time;
  // Every interval border as an event: +1 or -1 to the count of forcing
  // intervals of its level.
  struct Event {
    int64_t time;
    int dominant;
    int recessive;
  };
  std::vector<Event> events;
  events.reserve(intervals.size() * 2);
  for (const ForcedInterval& f : intervals) {
    if (f.span.start < first || f.span.end > last || f.span.end < f.span.start) {
      throw std::out_of_range("forced level outside the capture");
    }
    if (f.span.end == f.span.start) continue;
    const bool dominant = f.level == 0;
    events.push_back({f.span.start, dominant ? 1 : 0, dominant ? 0 : 1});
    events.push_back({f.span.end, dominant ? -1 : 0, dominant ? 0 : -1});
  }
  // Ties may land in either order, because the sweep applies all events of one time before reading
  // the level.
  std::sort(events.begin(), events.end(),
            [](const Event& a, const Event& b) { return a.time < b.time; });

  std::vector<host::Transition> out;
  out.reserve(line.size() + events.size());
  int dominant = 0;
  int recessive = 0;
  uint8_t lineLevel = line.front().level != 0 ? 1 : 0;
  auto levelNow = [&] {
    return static_cast<uint8_t>(dominant > 0 ? 0 : recessive > 0 ? 1 : lineLevel);
  };
  size_t i = 0;
  size_t e = 0;
  while (i < line.size() || e < events.size()) {
    const int64_t time = std::min(i < line.size() ? line[i].time : INT64_MAX,
                                  e < events.size() ? events[e].time : INT64_MAX);
    for (; i < line.size() && line[i].time == time; ++i)
      lineLevel = line[i].level != 0 ? 1 : 0;
    // With dominant spans [10, 20) and [20, 30), the count is back at 1 after time 20, so no entry
    // appears there.
    for (; e < events.size() && events[e].time == time; ++e) {
      dominant += events[e].dominant;
      recessive += events[e].recessive;
    }
    const uint8_t level = levelNow();
    if (out.empty() || out.back().level != level) out.push_back({time, level});
  }
  // Keeps the last sample's time even when the level did not change there.
  if (out.back().time != last) out.push_back({last, out.back().level});
  return out;
}

}  // namespace lindec::synth
