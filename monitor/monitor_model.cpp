/*
 * Gathers batches of frames into a state per bus: a row for each identifier, totals, the latest
 * frames and a sliding window of frame starts. take passes a batch's frames through add, then
 * applies its figures and bus time. Bus time drives periods and rates; wall time only stamps the
 * highlights.
 */
#include "monitor/monitor_model.h"

#include <algorithm>

namespace lindec::monitor {

uint64_t Row::errorTotal() const {
  uint64_t total = 0;
  for (uint64_t n : errors)
    total += n;
  return total;
}

std::optional<int64_t> Row::periodNs() const {
  if (count < 2) return std::nullopt;
  // The mean over the gaps, one fewer than the frames: starts at 0, 10 and 20 ms give 20 / 2 = 10
  // ms.
  return (lastStart - firstStart) / static_cast<int64_t>(count - 1);
}

MonitorModel::MonitorModel(std::vector<std::string> busNames) {
  for (std::string& name : busNames)
    buses_.emplace_back().name = std::move(name);
  if (buses_.empty()) buses_.emplace_back();
}

void MonitorModel::add(size_t bus, const SeenFrame& frame, int64_t wallNs) {
  BusState& state = buses_.at(bus);
  auto [at, added] = state.rows.try_emplace(frame.row);
  Row& row = at->second;
  if (added) row.row = frame.row;
  // Has to run before the row's data and signals are overwritten below, or no difference would be
  // left to find.
  if (added || row.data != frame.data ||
      !std::equal(row.signals.begin(), row.signals.end(), frame.signals.begin(),
                  frame.signals.end(),
                  [](const auto& a, const auto& b) { return a.value == b.value; })) {
    row.changedAt = wallNs;
  }
  if (!frame.name.empty()) row.name = frame.name;
  // A frame that lost its response keeps the row's last data on show.
  if (!frame.data.empty() || row.count == 0) {
    row.data = frame.data;
    row.signals = frame.signals;
  }
  // clearCounts sets count to 0, so the period is measured afresh from the next frame.
  if (row.count == 0) row.firstStart = frame.start;
  ++row.count;
  row.lastStart = frame.start;
  for (size_t k = 0; k < faults::kFaultKindCount; ++k)
    row.errors[k] += faults::hasFault(frame.faults, static_cast<faults::FaultKind>(k));
  if (frame.faults != 0) row.erroredAt = wallNs;

  ++state.frames;
  state.errors += frame.faults != 0;
  state.busTime = std::max(state.busTime, frame.start);
  state.rateStarts.push_back(frame.start);
  while (!state.rateStarts.empty() && state.rateStarts.front() <= state.busTime - kRateSpanNs)
    state.rateStarts.pop_front();
  state.recent.push_back(frame);
  if (state.recent.size() > kRecentFrames) state.recent.pop_front();
}

void MonitorModel::take(const FeedBatch& batch, int64_t wallNs) {
  for (const SeenFrame& frame : batch.frames)
    add(batch.bus, frame, wallNs);
  BusState& state = buses_.at(batch.bus);
  if (batch.figures) state.figures = *batch.figures;
  state.ldfComplaints = std::max(state.ldfComplaints, batch.ldfComplaints);
  state.busTime = std::max(state.busTime, batch.busTime);
  // The batch's bus time may lie past its last frame, so the window is trimmed again and the rate
  // falls even when no frames came.
  while (!state.rateStarts.empty() && state.rateStarts.front() <= state.busTime - kRateSpanNs)
    state.rateStarts.pop_front();
}

void MonitorModel::clearCounts() {
  for (BusState& state : buses_) {
    for (auto& [key, row] : state.rows) {
      row.count = 0;
      row.errors = {};
      row.erroredAt = INT64_MIN;
    }
    state.frames = 0;
    state.errors = 0;
    // The figures are not reset but remembered, and eventsSinceClear subtracts them: 7 wake-ups
    // now and 5 at the clear show as 2.
    state.clearedAt = state.figures;
    state.rateStarts.clear();
  }
}

double MonitorModel::frameRate(size_t bus) const {
  const BusState& state = buses_.at(bus);
  return static_cast<double>(state.rateStarts.size()) * 1e9 / static_cast<double>(kRateSpanNs);
}

BusFigures MonitorModel::eventsSinceClear(size_t bus) const {
  const BusState& state = buses_.at(bus);
  BusFigures out = state.figures;
  out.wakeUps -= std::min(out.wakeUps, state.clearedAt.wakeUps);
  out.sleeps -= std::min(out.sleeps, state.clearedAt.sleeps);
  out.goToSleeps -= std::min(out.goToSleeps, state.clearedAt.goToSleeps);
  return out;
}

bool changedRecently(const Row& row, int64_t wallNs) {
  // INT64_MIN means never changed; it is tested first because subtracting it from a wall time
  // would overflow.
  return row.changedAt != INT64_MIN && wallNs - row.changedAt < kHighlightNs;
}

bool erredRecently(const Row& row, int64_t wallNs) {
  return row.erroredAt != INT64_MIN && wallNs - row.erroredAt < kHighlightNs;
}

}  // namespace lindec::monitor
