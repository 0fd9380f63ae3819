// Sample indexes of a sigrok session as times in nanoseconds.
#pragma once

#include <cstdint>
#include <limits>

namespace lindec::capture {

// floor(i * 1e9 / rate): exact at any length, so times never drift. It runs
// for every transition, so the common rates that divide 1e9 take a
// multiplication, and others 64-bit arithmetic while the product fits.
class SampleClock {
 public:
  explicit SampleClock(uint64_t rate)
      : rate_(rate), period_(kNsPerSecond % rate == 0 ? kNsPerSecond / rate : 0) {}

  int64_t time(uint64_t i) const {
    if (period_ != 0) return static_cast<int64_t>(i * period_);
    if (i <= std::numeric_limits<uint64_t>::max() / kNsPerSecond) {
      return static_cast<int64_t>(i * kNsPerSecond / rate_);
    }
    return static_cast<int64_t>(static_cast<unsigned __int128>(i) * kNsPerSecond / rate_);
  }

 private:
  static constexpr uint64_t kNsPerSecond = 1000000000;
  uint64_t rate_;
  uint64_t period_;  // ns per sample when whole, else 0
};

}  // namespace lindec::capture
