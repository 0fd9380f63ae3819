#include "analysis/bus_events.h"

#include <algorithm>
#include <cmath>

#include "lin/sleep.h"

namespace lindec::analysis {

namespace {

using lin::kWakeUpMaxNs;
using lin::kWakeUpMinNs;
// Compared with frames' fractional ends.
constexpr double kSleepNs = lin::kBusSleepNs;

}  // namespace

void EventTracker::addFrame(const FrameTiming& f, bool recordWithoutData) {
  const uint64_t frame = frames_++;
  for (; firstWithoutHeader_ < wakeUps_.size(); ++firstWithoutHeader_) {
    const BusEvent& wakeUp = wakeUps_[firstWithoutHeader_];
    if (static_cast<double>(f.start) < static_cast<double>(wakeUp.start) + wakeUp.lengthNs) break;
    nextHeader_[firstWithoutHeader_] = f.start;
  }
  if (!recentFrames_.empty() && f.end < recentFrames_.back().end) endsInOrder_ = false;
  recentFrames_.push_back({f.start, f.end});
  // Kept in order of their ends, so that an edge settles those before it
  // from the front (frames come in order; their ends almost always do).
  const std::pair<uint64_t, double> sleeper(frame, f.end);
  sleepers_.insert(
      std::upper_bound(sleepers_.begin(), sleepers_.end(), sleeper,
                       [](const auto& a, const auto& b) { return a.second < b.second; }),
      sleeper);
  // Without layer 2 the data are the bytes layer 1 read after the header.
  const std::span<const uint8_t> data =
      recordWithoutData ? std::span<const uint8_t>() : std::span<const uint8_t>(f.data);
  if (lin::isGoToSleep(f.id, f.flags, data)) {
    BusEvent goToSleep;
    goToSleep.type = BusEvent::Type::GoToSleep;
    goToSleep.start = f.start;
    frameEvents_.push_back({frame, 1, goToSleep});
  }
}

void EventTracker::addBreaks(std::span<const Layer1Record> layer1) {
  for (const Layer1Record& record : layer1) {
    if (record.kind == KindBreak) breaks_.push_back(record.startTime);
  }
}

void EventTracker::addTransitions(std::span<const host::Transition> transitions) {
  for (const host::Transition& transition : transitions) {
    if (held_) edge(*held_);
    held_ = transition;
  }
  decidePulses(false);
  prune();
}

// A transition that is not the capture's last.
void EventTracker::edge(const host::Transition& t) {
  if (fall_) {
    // The pulse ends at the next recessive entry.
    if (t.level != 0) {
      const int64_t length = t.time - *fall_;
      if (length >= kWakeUpMinNs && length <= kWakeUpMaxNs) pulses_.push_back({*fall_, t.time});
      fall_.reset();
    }
  } else if (previousLevel_ && t.level == 0 && *previousLevel_ != 0) {
    fall_ = t.time;
  }
  if (t.level == 0) {
    // The line after a frame stays recessive until the next falling edge.
    const double until = static_cast<double>(t.time);
    while (!sleepers_.empty() && sleepers_.front().second < until) {
      const auto& sleeper = sleepers_.front();
      if (until - sleeper.second >= kSleepNs) {
        BusEvent sleep;
        sleep.type = BusEvent::Type::Sleep;
        sleep.start = static_cast<int64_t>(std::llround(sleeper.second));
        sleep.lengthNs = until - sleeper.second;
        frameEvents_.push_back({sleeper.first, 0, sleep});
      }
      sleepers_.pop_front();
    }
  }
  previousLevel_ = t.level;
}

// A pulse inside a frame is part of it: the first frame that ends after
// the pulse's fall decides, once it is known.
void EventTracker::decidePulses(bool final) {
  while (!pulses_.empty()) {
    const Pulse pulse = pulses_.front();
    const double fall = static_cast<double>(pulse.fall);
    // The first frame that ends after the fall: found by halves while the
    // frames' ends come in order, as they do but for odd captures.
    auto endsAfter = [&](const Span& f) { return f.end > fall; };
    auto around = endsInOrder_
                      ? std::partition_point(recentFrames_.begin(), recentFrames_.end(),
                                             [&](const Span& f) { return !endsAfter(f); })
                      : std::find_if(recentFrames_.begin(), recentFrames_.end(), endsAfter);
    if (around == recentFrames_.end() && !final) return;
    pulses_.pop_front();
    if (around != recentFrames_.end() && around->start <= pulse.fall) continue;
    if (std::binary_search(breaks_.begin(), breaks_.end(), pulse.fall)) continue;
    acceptWakeUp(pulse);
  }
}

void EventTracker::acceptWakeUp(const Pulse& pulse) {
  BusEvent wakeUp;
  wakeUp.type = BusEvent::Type::WakeUp;
  wakeUp.start = pulse.fall;
  wakeUp.lengthNs = static_cast<double>(pulse.rise - pulse.fall);
  wakeUps_.push_back(wakeUp);
  nextHeader_.emplace_back();
  if (firstWithoutHeader_ + 1 != wakeUps_.size()) return;
  const double end = static_cast<double>(wakeUp.start) + wakeUp.lengthNs;
  // Frames start in order: the first one not before the end, by halves.
  auto next = std::partition_point(recentFrames_.begin(), recentFrames_.end(), [&](const Span& f) {
    return static_cast<double>(f.start) < end;
  });
  if (next == recentFrames_.end()) return;
  nextHeader_.back() = next->start;
  ++firstWithoutHeader_;
}

// Frames that end, and breaks that start, before any pulse still to be
// decided can fall say nothing more.
void EventTracker::prune() {
  std::optional<int64_t> horizon;
  auto lower = [&](int64_t time) { horizon = horizon ? std::min(*horizon, time) : time; };
  if (held_) lower(held_->time);
  if (fall_) lower(*fall_);
  if (!pulses_.empty()) lower(pulses_.front().fall);
  if (!horizon) return;
  while (!recentFrames_.empty() && recentFrames_.front().end <= static_cast<double>(*horizon))
    recentFrames_.pop_front();
  while (!breaks_.empty() && breaks_.front() < *horizon)
    breaks_.pop_front();
}

EventCounts countEvents(const std::vector<BusEvent>& events) {
  EventCounts counts{};
  for (const BusEvent& event : events)
    ++counts[static_cast<size_t>(event.type)];
  return counts;
}

EventCounts EventTracker::decided() const {
  EventCounts counts{};
  counts[static_cast<size_t>(BusEvent::Type::WakeUp)] = wakeUps_.size();
  for (const FrameEvent& event : frameEvents_)
    ++counts[static_cast<size_t>(event.event.type)];
  return counts;
}

std::vector<BusEvent> EventTracker::finish() {
  const int64_t captureEnd = held_ ? held_->time : 0;
  // The last entry ends a pulse only when it is recessive.
  if (fall_ && held_ && held_->level != 0) {
    const int64_t length = held_->time - *fall_;
    if (length >= kWakeUpMinNs && length <= kWakeUpMaxNs) pulses_.push_back({*fall_, held_->time});
  }
  fall_.reset();
  decidePulses(true);
  for (const auto& [frame, end] : sleepers_) {
    const double until = static_cast<double>(captureEnd);
    if (until - end < kSleepNs) continue;
    BusEvent sleep;
    sleep.type = BusEvent::Type::Sleep;
    sleep.start = static_cast<int64_t>(std::llround(end));
    sleep.lengthNs = until - end;
    sleep.untilCaptureEnd = true;
    frameEvents_.push_back({frame, 0, sleep});
  }
  sleepers_.clear();

  std::vector<BusEvent> events;
  for (size_t w = 0; w < wakeUps_.size(); ++w) {
    BusEvent wakeUp = wakeUps_[w];
    const auto& next = nextHeader_[w];
    // Unless another wake-up came first.
    if (next && !(w + 1 < wakeUps_.size() && wakeUps_[w + 1].start < *next)) {
      wakeUp.firstHeaderDelayNs =
          static_cast<double>(*next) - (static_cast<double>(wakeUp.start) + wakeUp.lengthNs);
    }
    events.push_back(wakeUp);
  }
  std::sort(frameEvents_.begin(), frameEvents_.end(), [](const FrameEvent& a, const FrameEvent& b) {
    return a.frame != b.frame ? a.frame < b.frame : a.order < b.order;
  });
  for (const FrameEvent& event : frameEvents_)
    events.push_back(event.event);
  std::stable_sort(events.begin(), events.end(),
                   [](const BusEvent& a, const BusEvent& b) { return a.start < b.start; });
  return events;
}

}  // namespace lindec::analysis
