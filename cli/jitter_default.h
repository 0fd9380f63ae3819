// The sync-field tolerance a capture's resolution allows.
#pragma once

#include <algorithm>
#include <cstdint>

namespace lindec::cli {

// The plug-in accepts a sync field when its falling-edge periods stay
// within period / divisor of the first. Sampling moves every edge by up to
// one sample period, so the divisor must leave room for two such errors on
// the shortest sync period LIN allows (100 us, at 20 kbit/s), with margin:
// min(200, 100 us / (3 x sample period)). It never goes below 1, where a
// coarse capture would otherwise get a tolerance of nothing at all.
inline int32_t jitterDivisorForSamplePeriod(int64_t samplePeriodNs) {
  constexpr int64_t kShortestSyncPeriodNs = 100000;
  constexpr int64_t kPlainDivisor = 200;
  constexpr int64_t kSamplePeriodsOfMargin = 3;
  if (samplePeriodNs <= 0) return kPlainDivisor;
  int64_t divisor = kShortestSyncPeriodNs / (kSamplePeriodsOfMargin * samplePeriodNs);
  return static_cast<int32_t>(std::clamp<int64_t>(divisor, 1, kPlainDivisor));
}

}  // namespace lindec::cli
