// Where the monitor takes its frames from: batches of frames per bus, in
// each bus's time order, from a decode running on other threads. The view
// knows only this interface; what fills it (the window engine's ordered
// hand-over today) can change without the view noticing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "monitor/seen_frame.h"

namespace lindec::monitor {

class FrameFeed {
 public:
  virtual ~FrameFeed() = default;
  // Appends the batches that came to *out, waiting at most `timeout` for
  // the first when none is waiting.
  virtual void poll(std::vector<FeedBatch>* out, std::chrono::milliseconds timeout) = 0;
  // Nothing more will come, and everything that came was handed out.
  virtual bool ended() const = 0;
  // Why the input ended early (a read or decode error); empty otherwise.
  virtual std::string error() const = 0;
  // The view is closing: whatever fills the feed stops at its next chance.
  virtual void stop() = 0;
};

// Batches waiting between the decode's threads and the view. Bounded, so a
// capture replayed at its own pace is not decoded into memory far ahead.
class FrameQueue final : public FrameFeed {
 public:
  explicit FrameQueue(size_t bound = kDefaultBound) : bound_(bound) {}

  // Waits while the queue is full. False once the view stopped the feed.
  bool push(FeedBatch batch);
  // The input ended; `error` says why when it ended early.
  void end(std::string error = {});
  bool stopped() const;

  void poll(std::vector<FeedBatch>* out, std::chrono::milliseconds timeout) override;
  bool ended() const override;
  std::string error() const override;
  void stop() override;

  static constexpr size_t kDefaultBound = 64;

 private:
  const size_t bound_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<FeedBatch> waiting_;
  bool ended_ = false;
  bool stopped_ = false;
  std::string error_;
};

}  // namespace lindec::monitor
