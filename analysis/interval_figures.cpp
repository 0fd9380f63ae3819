#include "analysis/interval_figures.h"

#include <array>

namespace lindec::analysis {

IntervalTally::IntervalTally(int64_t intervalNs, const LdfView* ldf)
    : intervalNs_(intervalNs > 0 ? intervalNs : 1), ldf_(ldf), ids_(ldf) {}

void IntervalTally::add(const FrameTiming& frame) {
  advance(frame.start);
  // Names are the LDF's as it was loaded: a live tally cannot wait for the
  // configuration the whole analysis names an identifier by.
  ids_.add(frame, 0);
  bus_.add(frame);
  any_ = true;
  if (auto last = lastStart_.find(frame.id); last != lastStart_.end())
    lastPeriod_[frame.id] = frame.start - last->second;
  lastStart_[frame.id] = frame.start;
}

void IntervalTally::close(int64_t end) {
  IntervalFigures figures;
  figures.start = *start_;
  figures.end = end;
  // The load is the frames' time over the interval's.
  const std::array<host::Transition, 2> span = {host::Transition{figures.start, 1},
                                                host::Transition{end, 1}};
  bus_.addTransitions(span);
  figures.bus = bus_.finish(0);
  figures.ids = ids_.finish();
  figures.lastPeriodNs = lastPeriod_;
  for (size_t k = 0; k < events_.size(); ++k)
    figures.events[k] = events_[k] - eventsClosed_[k];
  eventsClosed_ = events_;
  closed_.push_back(std::move(figures));
  ids_ = IdentifierTally(ldf_);
  bus_ = BusTally();
  any_ = false;
  start_ = end;
}

void IntervalTally::advance(int64_t now) {
  if (!start_) start_ = now;
  while (now >= *start_ + intervalNs_)
    close(*start_ + intervalNs_);
}

void IntervalTally::finish(int64_t now) {
  advance(now);
  if (start_ && (now > *start_ || any_)) close(std::max(now, *start_));
}

}  // namespace lindec::analysis
