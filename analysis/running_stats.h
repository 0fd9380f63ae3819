// Min, mean, max and deviation of whole-nanosecond intervals, kept as
// running sums so that a capture of any length takes the same memory.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "analysis/bus_analysis.h"

namespace lindec::analysis {

// Wide enough that the sums of a day of intervals stay exact: 128-bit
// integers where the compiler has them, else the 64-bit mantissa of x87's
// long double (32-bit x86), exact while the sums stay below 2^64.
#ifdef __SIZEOF_INT128__
using WideSum = __int128;
#else
using WideSum = long double;
#endif

class RunningStats {
 public:
  void add(int64_t value) {
    if (count_ == 0) pivot_ = min_ = max_ = value;
    min_ = std::min(min_, value);
    max_ = std::max(max_, value);
    // Offsets from the first value keep the squares small and exact:
    // intervals are large numbers close together.
    const WideSum offset = static_cast<WideSum>(value) - pivot_;
    offsets_ += offset;
    squares_ += offset * offset;
    ++count_;
  }

  uint64_t count() const { return count_; }

  // Population deviation; nullopt for no values.
  std::optional<PeriodStats> stats() const {
    if (count_ == 0) return std::nullopt;
    const auto n = static_cast<long double>(count_);
    const WideSum sum = static_cast<WideSum>(pivot_) * static_cast<WideSum>(count_) + offsets_;
    const double mean = static_cast<double>(sum) / static_cast<double>(count_);
    const auto offsets = static_cast<long double>(offsets_);
    const long double spread = static_cast<long double>(squares_) - offsets * offsets / n;
    const double deviation = static_cast<double>(std::sqrt(std::max(0.0L, spread) / n));
    return PeriodStats{static_cast<double>(min_), mean, static_cast<double>(max_), deviation};
  }

 private:
  uint64_t count_ = 0;
  int64_t pivot_ = 0, min_ = 0, max_ = 0;
  WideSum offsets_ = 0, squares_ = 0;
};

}  // namespace lindec::analysis
