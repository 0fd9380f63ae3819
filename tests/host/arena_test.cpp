/*
 * Drives the host's arena through allocate() and checks the blocks it hands out, its two counters,
 * and the faults that make chosen requests answer null. Call numbers and byte totals run from an
 * arena's creation, so a case starts with a fresh Arena, and an extra request in the middle of a
 * test shifts the numbers that later expectations rest on. The last test lowers the address space
 * limit, which it does in a child process so that the other tests keep theirs.
 */
#include "host/arena.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace lindec::host {
namespace {

// Sizes around the alignment, the shared-chunk limit and the chunk size, so
// that both the chunked and the dedicated-block paths are taken in turns.
constexpr uint32_t kSizes[] = {0,     1,     7,     15,    16,    17,      100,
                               16383, 16384, 16385, 65536, 70000, 1 << 20, 3};

TEST(Arena, BlocksAreAlignedDistinctAndDoNotOverlap) {
  Arena arena;
  struct Piece {
    unsigned char* at;
    uint32_t size;
  };
  std::vector<Piece> pieces;
  std::set<void*> seen;
  for (int round = 0; round < 3; ++round) {
    for (uint32_t size : kSizes) {
      void* p = arena.allocate(size);
      ASSERT_NE(p, nullptr) << size;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % Arena::kAlignment, 0u) << size;
      // Size 0 comes up once a round, so this also requires empty requests to get pointers of
      // their own.
      EXPECT_TRUE(seen.insert(p).second) << "pointer handed out twice, size " << size;
      pieces.push_back({static_cast<unsigned char*>(p), size});
      // The piece is already in the list, so the mark is its index plus one. Three rounds of 14
      // sizes give marks 1 to 42, all different; past 255 pieces they would repeat and could hide
      // an overlap.
      std::memset(p, static_cast<int>(pieces.size() & 0xFF), size);
    }
  }
  // Writing every piece in full left the others intact.
  for (size_t i = 0; i < pieces.size(); ++i) {
    const unsigned char mark = static_cast<unsigned char>((i + 1) & 0xFF);
    const unsigned char* begin = pieces[i].at;
    const unsigned char* end = begin + pieces[i].size;
    EXPECT_EQ(std::find_if(begin, end, [mark](unsigned char b) { return b != mark; }), end)
        << "piece " << i << " of " << pieces[i].size << " bytes was overwritten";
  }
}

TEST(Arena, CountsCallsIncludingFailedAndBytesOfSuccessfulOnly) {
  Arena arena;
  arena.failAllocation(2);
  EXPECT_NE(arena.allocate(10), nullptr);
  // Call 2 is refused yet counted, which makes 4 calls; its 20 bytes are not, which leaves 10 + 0
  // + 5 = 15.
  EXPECT_EQ(arena.allocate(20), nullptr);
  EXPECT_NE(arena.allocate(0), nullptr);
  EXPECT_NE(arena.allocate(5), nullptr);
  EXPECT_EQ(arena.allocations(), 4u);
  EXPECT_EQ(arena.bytesAllocated(), 15u);
}

TEST(Arena, FailAllocationFailsOnlyThatCall) {
  // Six calls for n up to 5 leave at least one call after the refused one, to show that the arena
  // recovers.
  for (uint64_t n = 1; n <= 5; ++n) {
    Arena arena;
    arena.failAllocation(n);
    for (uint64_t call = 1; call <= 6; ++call) {
      EXPECT_EQ(arena.allocate(8) == nullptr, call == n) << "n " << n << " call " << call;
    }
  }
}

TEST(Arena, FailFromFailsThatCallAndEveryLaterOne) {
  for (uint64_t n = 1; n <= 5; ++n) {
    Arena arena;
    arena.failFrom(n);
    for (uint64_t call = 1; call <= 6; ++call) {
      EXPECT_EQ(arena.allocate(8) == nullptr, call >= n) << "n " << n << " call " << call;
    }
  }
}

TEST(Arena, FaultsCountCallsFromCreationNotFromWhenSet) {
  Arena arena;
  EXPECT_NE(arena.allocate(1), nullptr);
  EXPECT_NE(arena.allocate(1), nullptr);
  arena.failAllocation(2);  // already past
  arena.failFrom(4);
  EXPECT_NE(arena.allocate(1), nullptr);  // call 3
  EXPECT_EQ(arena.allocate(1), nullptr);  // call 4
}

TEST(Arena, FailAfterBytesRefusesWhatWouldPassTheLimit) {
  Arena arena;
  arena.failAfterBytes(100);
  EXPECT_NE(arena.allocate(60), nullptr);
  // The refused 41 bytes must not be added to the total, or the 40 that follow could not reach
  // exactly 100.
  EXPECT_EQ(arena.allocate(41), nullptr);  // 101
  EXPECT_NE(arena.allocate(40), nullptr);  // exactly 100
  EXPECT_NE(arena.allocate(0), nullptr);
  EXPECT_EQ(arena.allocate(1), nullptr);
  // In 32 bits 100 + UINT32_MAX wraps to 99, which would look as if it were under the limit.
  EXPECT_EQ(arena.allocate(UINT32_MAX), nullptr);
  EXPECT_EQ(arena.bytesAllocated(), 100u);

  arena.clearFaults();
  EXPECT_NE(arena.allocate(1), nullptr);
}

TEST(Arena, ClearFaultsLiftsEveryFault) {
  Arena arena;
  arena.failFrom(1);
  arena.failAllocation(2);
  arena.failAfterBytes(0);
  EXPECT_EQ(arena.allocate(1), nullptr);
  arena.clearFaults();
  EXPECT_NE(arena.allocate(1), nullptr);
  // This is call 3 and the one before it call 2, so a surviving failAllocation(2) would have shown
  // there.
  EXPECT_NE(arena.allocate(1), nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
#define LINDEC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test is nested because a compiler without __has_feature could not parse the call in the
// #elif itself.
#define LINDEC_ASAN 1
#endif
#endif

#ifndef LINDEC_ASAN
// Runs in a child process: 0 when, with 1 GiB of address space, the largest
// request is refused and the arena then still serves small ones.
int largestRequestUnderLimit() {
  const rlim_t bytes = rlim_t{1} << 30;
  const rlimit limit{bytes, bytes};
  // Status 2 tells a limit that could not be set from an arena that misbehaved, which is 1.
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  Arena arena;
  const bool refused = arena.allocate(UINT32_MAX) == nullptr;
  const bool stillServes = arena.allocate(64) != nullptr;
  // A total of 64 also shows that the refused request added nothing.
  return refused && stillServes && arena.bytesAllocated() == 64 ? 0 : 1;
}
#endif

// Where memory is short the arena answers null instead of throwing or aborting.
TEST(ArenaDeathTest, LargestRequestBeyondTheMemoryLimitAnswersNull) {
#ifdef LINDEC_ASAN
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  // EXPECT_EXIT runs the statement in a child process, and std::exit turns the function's result
  // into the status it checks. The empty pattern accepts whatever the child prints.
  EXPECT_EXIT(std::exit(largestRequestUnderLimit()), testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace lindec::host
