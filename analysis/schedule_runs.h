// Which schedule table the master runs over each stretch of traffic.
#pragma once

#include <memory>
#include <vector>

#include "analysis/bus_analysis.h"

namespace lindec::analysis {

// Follows the headers through the tables: a run keeps its table while the
// headers take its entries in turn; a header that another table explains
// for longer from here on is a switch; one the running table holds further
// on leaves the entries between missing; any other is foreign. A sleep
// (four seconds without a header) ends a run. Headers with a parity error
// say nothing about the schedule but break the chain of slot delays.
// Headers come in one by one; only the look-ahead the choice between
// tables needs (two rounds of the longest table) is kept.
class ScheduleFollower {
 public:
  ScheduleFollower(const std::vector<ScheduleTable>& tables, const LdfView* ldf);
  ~ScheduleFollower();
  // `generation` names the header's frame.
  void add(const FrameTiming& frame, uint32_t generation);
  std::vector<ScheduleRun> finish();

 private:
  class Follower;
  const LdfView* ldf_;
  std::unique_ptr<Follower> follower_;
};

}  // namespace lindec::analysis
