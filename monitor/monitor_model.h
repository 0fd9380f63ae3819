// The monitor's state, apart from any drawing or terminal: one row per
// identifier and bus, the bus's running counters, the latest frames for the
// frame list, and when each row last changed (for the highlight, which
// ages with the wall clock the caller passes in).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "monitor/seen_frame.h"

namespace lindec::monitor {

// How long a changed row stays highlighted.
inline constexpr int64_t kHighlightNs = 1'000'000'000;
// The span of bus time frames per second are counted over.
inline constexpr int64_t kRateSpanNs = 1'000'000'000;
// Frames the frame list keeps per bus.
inline constexpr size_t kRecentFrames = 1000;

struct Row {
  int row = 0;
  std::string name;
  std::vector<uint8_t> data;
  std::vector<ShownSignal> signals;
  uint64_t count = 0;
  std::array<uint64_t, faults::kFaultKindCount> errors{};  // by fault kind
  int64_t firstStart = 0;  // of the frames counted, for the mean period
  int64_t lastStart = 0;
  int64_t changedAt = INT64_MIN;  // wall time the data or signals last changed
  int64_t erroredAt = INT64_MIN;  // wall time of the latest frame with an error

  uint64_t errorTotal() const;
  // The mean time between the counted frames' starts; none below two.
  std::optional<int64_t> periodNs() const;
};

struct BusState {
  std::string name;  // empty for the one bus of a plain decode
  std::map<int, Row> rows;
  std::deque<SeenFrame> recent;  // the latest frames, oldest first
  uint64_t frames = 0;
  uint64_t errors = 0;  // frames with any fault
  BusFigures figures;
  BusFigures clearedAt;  // the figures when counts were last cleared
  int64_t busTime = 0;   // the latest bus time seen
  size_t ldfComplaints = 0;
  std::deque<int64_t> rateStarts;  // frame starts within kRateSpanNs of the latest
};

class MonitorModel {
 public:
  explicit MonitorModel(std::vector<std::string> busNames);

  // A frame at wall time `wallNs`. Frames of a bus come in time order.
  void add(size_t bus, const SeenFrame& frame, int64_t wallNs);
  // Every frame of the batch, its figures and its bus time.
  void take(const FeedBatch& batch, int64_t wallNs);
  // Counts, errors, periods and the event counters start again from zero;
  // the rows, their last data and the frame list stay.
  void clearCounts();

  const std::vector<BusState>& buses() const { return buses_; }
  // Frames per second over the last kRateSpanNs of the bus's time.
  double frameRate(size_t bus) const;
  // Wake-ups, sleeps and go-to-sleep commands since counts were cleared.
  BusFigures eventsSinceClear(size_t bus) const;

 private:
  std::vector<BusState> buses_;
};

// Whether the row changed or had an error within kHighlightNs of `wallNs`.
bool changedRecently(const Row& row, int64_t wallNs);
bool erredRecently(const Row& row, int64_t wallNs);

}  // namespace lindec::monitor
