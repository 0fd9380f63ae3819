// Wake-up pulses, sleeps and go-to-sleep commands, found as the frames and
// the transitions come in. A window's frames come before its transitions;
// what a pulse or a frame waits for (the frame around a pulse, the header
// after it, the edge that ends a sleep) is kept until it arrives.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "analysis/bus_analysis.h"

namespace lindec::analysis {

// Events by BusEvent::Type, in its order.
using EventCounts = std::array<uint64_t, 3>;

// The events of `events`, by type.
EventCounts countEvents(const std::vector<BusEvent>& events);

class EventTracker {
 public:
  void addFrame(const FrameTiming& frame, bool recordWithoutData);
  // The break fields' start times, which no wake-up can be.
  void addBreaks(std::span<const Layer1Record> layer1);
  void addTransitions(std::span<const host::Transition> transitions);
  // In time order; the last transition is the capture's end, not an edge.
  std::vector<BusEvent> finish();
  // The events decided so far, by type (in BusEvent::Type's order): what
  // finish() will give, less what only the end decides.
  EventCounts decided() const;

 private:
  struct Span {
    int64_t start = 0;
    double end = 0;
  };
  struct Pulse {
    int64_t fall = 0, rise = 0;
  };
  struct FrameEvent {
    uint64_t frame = 0;  // the frame's place in the capture
    int order = 0;       // a frame's sleep before its go-to-sleep
    BusEvent event;
  };
  void edge(const host::Transition& transition);
  void decidePulses(bool final);
  void acceptWakeUp(const Pulse& pulse);
  void prune();

  uint64_t frames_ = 0;
  std::optional<host::Transition> held_;  // the last one seen: maybe the capture's end
  std::optional<uint8_t> previousLevel_;
  std::optional<int64_t> fall_;  // a dominant pulse under way
  std::deque<Pulse> pulses_;     // waiting for the frame around them
  std::deque<Span> recentFrames_;
  bool endsInOrder_ = true;  // every frame so far ended no earlier than the one before
  std::deque<int64_t> breaks_;
  std::deque<std::pair<uint64_t, double>> sleepers_;  // frames waiting for the next edge
  std::vector<BusEvent> wakeUps_;
  std::vector<std::optional<int64_t>> nextHeader_;  // per wake-up, the first header after
  size_t firstWithoutHeader_ = 0;
  std::vector<FrameEvent> frameEvents_;
};

}  // namespace lindec::analysis
