// Helpers for comparing and checking transition lists in the synth tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "host/transition.h"

namespace lindec::synth::test {

// (time, level) pairs: comparable and printable by GoogleTest.
using Edge = std::pair<int64_t, int>;

inline std::vector<Edge> edges(const std::vector<host::Transition>& line) {
  std::vector<Edge> out;
  out.reserve(line.size());
  for (const host::Transition& t : line)
    out.emplace_back(t.time, t.level);
  return out;
}

// The shape every transition list must have: it starts at `start`, ends at
// `end`, times strictly increase, levels are 0 or 1 and alternate, except
// that the last entry may repeat the level before it.
inline ::testing::AssertionResult isWellFormed(const std::vector<host::Transition>& line,
                                               int64_t start, int64_t end) {
  if (line.empty()) return ::testing::AssertionFailure() << "empty list";
  if (line.front().time != start) {
    return ::testing::AssertionFailure() << "first entry at " << line.front().time;
  }
  if (line.back().time != end) {
    return ::testing::AssertionFailure() << "last entry at " << line.back().time;
  }
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i].level > 1) return ::testing::AssertionFailure() << "level at entry " << i;
    if (i == 0) continue;
    if (line[i].time <= line[i - 1].time) {
      return ::testing::AssertionFailure() << "time not increasing at entry " << i;
    }
    const bool last = i + 1 == line.size();
    if (!last && line[i].level == line[i - 1].level) {
      return ::testing::AssertionFailure() << "no level change at entry " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace lindec::synth::test
