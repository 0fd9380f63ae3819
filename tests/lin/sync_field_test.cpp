#include "lin/sync_field.h"

#include <gtest/gtest.h>

#include <vector>

namespace lindec::lin {
namespace {

using host::Transition;

constexpr int64_t kBit = 52083;  // 19200 baud

// A break, its delimiter and a sync field starting at `start`: the line
// falls at the start bit and at data bits 1, 3, 5 and 7.
std::vector<Transition> header(int64_t start) {
  std::vector<Transition> line = {{0, 1}, {start - 14 * kBit, 0}, {start - kBit, 1}};
  for (int bit = 0; bit < 10; ++bit)
    line.push_back({start + bit * kBit, static_cast<uint8_t>(bit % 2 == 0 ? 0 : 1)});
  line.push_back({start + 11 * kBit, 0});  // the identifier's start bit
  return line;
}

TEST(SyncEdges, FirstToFifthFallOverEight) {
  const auto line = header(1'000'000);
  const SyncEdges edges = SyncEdges::from(line, 1'000'000);
  ASSERT_TRUE(edges.complete());
  EXPECT_EQ(edges.falls[0], 1'000'000);
  EXPECT_EQ(edges.falls[4], 1'000'000 + 8 * kBit);
  EXPECT_DOUBLE_EQ(edges.bitTimeNs(), kBit);
}

// A field cut between two stretches of transitions is found whole.
TEST(SyncEdges, AcrossStretches) {
  const auto line = header(1'000'000);
  const std::span<const Transition> all(line);
  const size_t cut = 7;  // after the sync's third falling edge
  SyncEdges edges = SyncEdges::from(all.first(cut), 1'000'000);
  EXPECT_FALSE(edges.complete());
  EXPECT_EQ(edges.bitTimeNs(), 0);
  edges.scan(all.subspan(cut));
  EXPECT_DOUBLE_EQ(edges.bitTimeNs(), kBit);
}

// A capture that ends dominant inside the field repeats the level in its
// last entry: that is the capture's end, not a falling edge.
TEST(SyncEdges, TheCapturesLastSampleIsNoEdge) {
  auto line = header(1'000'000);
  line.resize(9);  // up to the third fall's dominant bit
  line.push_back({line.back().time + kBit / 2, 0});
  line.push_back({line.back().time + 3 * kBit, 0});
  const SyncEdges edges = SyncEdges::from(line, 1'000'000);
  EXPECT_FALSE(edges.complete());
  EXPECT_EQ(edges.bitTimeNs(), 0);
}

}  // namespace
}  // namespace lindec::lin
