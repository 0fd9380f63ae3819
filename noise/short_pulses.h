// The short pulses of a raw line, as the line-quality figures count them:
// handed from the stage that reads the stream to the analysis that takes
// the decoded windows in order, on another thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace lindec::noise {

struct ShortPulse {
  int64_t start = 0;  // ns
  int64_t width = 0;  // ns
  uint8_t level = 0;  // 0 dominant, 1 recessive
};

class PulseQueue {
 public:
  void push(const std::vector<ShortPulse>& pulses) {
    std::lock_guard lock(mutex_);
    queue_.insert(queue_.end(), pulses.begin(), pulses.end());
  }
  // The bound the pulses are shorter than, once the stage has settled it.
  void setBound(double ns) {
    std::lock_guard lock(mutex_);
    bound_ = ns;
  }
  double bound() {
    std::lock_guard lock(mutex_);
    return bound_;
  }
  // Moves the pulses that start before `end` into *out, in order.
  void takeBefore(int64_t end, std::vector<ShortPulse>* out) {
    std::lock_guard lock(mutex_);
    while (!queue_.empty() && queue_.front().start < end) {
      out->push_back(queue_.front());
      queue_.pop_front();
    }
  }

 private:
  std::mutex mutex_;
  std::deque<ShortPulse> queue_;
  double bound_ = 0;
};

}  // namespace lindec::noise
