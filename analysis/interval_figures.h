// A live analysis's running figures, interval by interval of stream time:
// what each interval added to the counts of the whole analysis, so that the
// intervals of a stream add up to its final figures.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/bus_analysis.h"
#include "analysis/bus_events.h"
#include "analysis/bus_statistics.h"

namespace lindec::analysis {

struct IntervalFigures {
  int64_t start = 0;  // [start, end) of stream time
  int64_t end = 0;
  // The frames measured in the interval: their count, errors and the
  // share of the interval they took (the load).
  BusSummary bus;
  // Their counts per identifier, as the whole analysis counts them.
  std::vector<IdentifierStats> ids;
  // Per identifier seen so far (in the interval or before), the time from
  // its last header but one to its last.
  std::map<uint8_t, int64_t> lastPeriodNs;
  // The bus events the analysis decided in the interval, by type (an event
  // waits for what decides it: a wake-up for the header after it, a sleep
  // for the edge that ends it).
  EventCounts events{};
};

class IntervalTally {
 public:
  // Intervals of `intervalNs` from the first stream time given.
  IntervalTally(int64_t intervalNs, const LdfView* ldf);

  // A frame, as the whole analysis sees it, in capture order: it closes
  // the intervals before its start and counts in the one open then (a
  // frame measured late, once the stream had passed its interval, counts
  // in a later one, so no frame is lost).
  void add(const FrameTiming& frame);
  // The events decided so far, by type: the next interval to close gets
  // what is new since the last one closed.
  void eventsDecided(const EventCounts& counts) { events_ = counts; }
  // The stream was read up to `now`: each interval that ends by then is
  // closed, in order, quiet ones included.
  void advance(int64_t now);
  // The stream ended at `now`: the open interval closes there, if it
  // began before it or holds a frame.
  void finish(int64_t now);
  // The intervals closed since the last call, in order.
  std::vector<IntervalFigures> takeClosed() { return std::exchange(closed_, {}); }

 private:
  void close(int64_t end);

  int64_t intervalNs_;
  const LdfView* ldf_;
  std::optional<int64_t> start_;  // of the open interval
  IdentifierTally ids_;
  BusTally bus_;
  bool any_ = false;  // a frame in the open interval
  std::map<uint8_t, int64_t> lastStart_;
  std::map<uint8_t, int64_t> lastPeriod_;
  EventCounts events_{};
  EventCounts eventsClosed_{};  // decided by the last close
  std::vector<IntervalFigures> closed_;
};

}  // namespace lindec::analysis
