/*
 * Hands batches from the decode to the view through one mutex-guarded queue, where a single
 * condition variable wakes both a push waiting for room and a poll waiting for batches.
 */
#include "monitor/frame_feed.h"

namespace lindec::monitor {

bool FrameQueue::push(FeedBatch batch) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || waiting_.size() < bound_; });
  if (stopped_) return false;
  waiting_.push_back(std::move(batch));
  changed_.notify_all();
  return true;
}

void FrameQueue::end(std::string error) {
  std::lock_guard lock(mutex_);
  ended_ = true;
  // The first non-empty error is kept; a later one does not replace it.
  if (error_.empty()) error_ = std::move(error);
  changed_.notify_all();
}

bool FrameQueue::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void FrameQueue::poll(std::vector<FeedBatch>* out, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return ended_ || stopped_ || !waiting_.empty(); });
  for (FeedBatch& batch : waiting_)
    out->push_back(std::move(batch));
  waiting_.clear();
  // Emptying the queue makes room, so pushes blocked on the bound have to be woken.
  changed_.notify_all();
}

bool FrameQueue::ended() const {
  std::lock_guard lock(mutex_);
  return ended_ && waiting_.empty();
}

std::string FrameQueue::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void FrameQueue::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  waiting_.clear();
  changed_.notify_all();
}

}  // namespace lindec::monitor
