/*
 * Holds decoded batches in one queue per bus and lets their frames out as wall time passes. hold()
 * fills the queues, and the first due() that finds a frame ties its bus time to the wall time of
 * that call. All buses share this one origin, so their frames keep their spacing relative to each
 * other. pause() and resume() shift the mapping that busNow() computes, and due() splits a batch
 * whose frames are only partly due.
 */
#include "monitor/replay_clock.h"

#include <algorithm>

namespace lindec::monitor {

void ReplayClock::hold(FeedBatch batch) {
  pending_.at(batch.bus).push_back(std::move(batch));
}

std::optional<int64_t> ReplayClock::busNow(int64_t wallNs) const {
  if (!busOrigin_) return std::nullopt;
  // While paused, the wall time is frozen at the pause's start. With bus origin 5000, wall origin
  // 100 and 50 spent paused, wall time 400 gives 5000 + (400 - 100 - 50) = 5250.
  const int64_t wall = pausedSince_ ? *pausedSince_ : wallNs;
  return *busOrigin_ + (wall - wallOrigin_ - pausedFor_);
}

std::vector<FeedBatch> ReplayClock::due(int64_t wallNs) {
  if (!busOrigin_) {
    // The clock starts with the earliest frame held.
    for (const auto& bus : pending_) {
      for (const FeedBatch& batch : bus) {
        if (batch.frames.empty()) continue;
        const int64_t start = batch.frames.front().start;
        busOrigin_ = busOrigin_ ? std::min(*busOrigin_, start) : start;
        // Frames are in time order, so a bus's first batch with frames holds its earliest one.
        break;
      }
    }
    if (!busOrigin_) {
      // Windows without frames carry only figures: nothing to pace.
      std::vector<FeedBatch> out;
      for (auto& bus : pending_) {
        for (FeedBatch& batch : bus)
          out.push_back(std::move(batch));
        bus.clear();
      }
      return out;
    }
    wallOrigin_ = wallNs;
  }
  const int64_t now = *busNow(wallNs);
  std::vector<FeedBatch> out;
  for (auto& bus : pending_) {
    while (!bus.empty()) {
      FeedBatch& batch = bus.front();
      auto late = std::find_if(batch.frames.begin(), batch.frames.end(),
                               [&](const SeenFrame& frame) { return frame.start > now; });
      FeedBatch part;
      part.bus = batch.bus;
      part.frames.assign(std::make_move_iterator(batch.frames.begin()),
                         std::make_move_iterator(late));
      batch.frames.erase(batch.frames.begin(), late);
      // A batch leaves the queue only when its frames are out and its end is reached. With frames
      // at 10 and 30 and busTime 40, now = 20 releases the first frame with bus time 20; the
      // figures follow at 40.
      if (batch.frames.empty() && batch.busTime <= now) {
        part.figures = batch.figures;
        part.busTime = batch.busTime;
        out.push_back(std::move(part));
        bus.pop_front();
        continue;
      }
      part.busTime = std::min(now, batch.busTime);
      out.push_back(std::move(part));
      break;
    }
  }
  return out;
}

void ReplayClock::pause(int64_t wallNs) {
  // A second pause keeps the first start, so no paused time is lost.
  if (!pausedSince_) pausedSince_ = wallNs;
}

void ReplayClock::resume(int64_t wallNs) {
  if (!pausedSince_) return;
  pausedFor_ += wallNs - *pausedSince_;
  pausedSince_.reset();
}

size_t ReplayClock::held() const {
  size_t total = 0;
  for (const auto& bus : pending_)
    total += bus.size();
  return total;
}

}  // namespace lindec::monitor
