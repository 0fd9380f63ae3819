// The allocation-failure sweep: run the same work again and again with the
// k-th host allocation of the run failing, k = 1, 2, ..., until a run ends
// before reaching allocation k. Every allocation the work makes is then
// known to have been refused once.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "host/arena.h"

namespace lindec::test_helpers {

enum class FaultMode {
  Once,        // only allocation k fails
  FromThenOn,  // allocation k and every one after it fail
};

// A sweep that has not ended after this many runs is taken for a fault of
// its own (work that allocates without end).
inline constexpr uint64_t kMaxSweepRuns = 100'000;

// `prepare()` sets the work up afresh (its allocations do not count),
// `run(k)` does the work and returns what it gave, and `check(result,
// reached, k)` is called after it with the faults cleared and `reached`
// telling whether the run got to the failing allocation. The last call has
// reached false. Returns that last k: one more than the allocations the
// work makes.
template <typename Prepare, typename Run, typename Check>
uint64_t sweepAllocationFaults(host::Arena& arena, FaultMode mode, Prepare prepare, Run run,
                               Check check) {
  for (uint64_t k = 1; k <= kMaxSweepRuns; ++k) {
    prepare();
    const uint64_t base = arena.allocations();
    if (mode == FaultMode::Once) {
      arena.failAllocation(base + k);
    } else {
      arena.failFrom(base + k);
    }
    const auto result = run(k);
    arena.clearFaults();
    const bool reached = arena.allocations() - base >= k;
    check(result, reached, k);
    if (!reached) return k;
  }
  ADD_FAILURE() << "the sweep did not end after " << kMaxSweepRuns << " runs";
  return kMaxSweepRuns;
}

// The same for work that needs no setting up between runs.
template <typename Run, typename Check>
uint64_t sweepAllocationFaults(host::Arena& arena, FaultMode mode, Run run, Check check) {
  return sweepAllocationFaults(
      arena, mode, [] {}, run, check);
}

}  // namespace lindec::test_helpers
