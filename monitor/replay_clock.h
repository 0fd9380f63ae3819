// Frames of a finished capture released at the pace of their bus time:
// the first frame shows at once, each later one when as much wall time has
// passed as bus time lies between them. The clock stands still while
// paused.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "monitor/seen_frame.h"

namespace lindec::monitor {

class ReplayClock {
 public:
  explicit ReplayClock(size_t buses) : pending_(buses) {}

  void hold(FeedBatch batch);
  // The frames due by wall time `wallNs`, as batches (a batch's figures
  // only once all its frames are out).
  std::vector<FeedBatch> due(int64_t wallNs);
  void pause(int64_t wallNs);
  void resume(int64_t wallNs);
  // Batches held, over every bus.
  size_t held() const;

 private:
  std::optional<int64_t> busNow(int64_t wallNs) const;

  std::vector<std::deque<FeedBatch>> pending_;
  std::optional<int64_t> busOrigin_;
  int64_t wallOrigin_ = 0;
  int64_t pausedFor_ = 0;  // wall time spent paused so far
  std::optional<int64_t> pausedSince_;
};

}  // namespace lindec::monitor
