/*
 * Checks the glitch filter on lines written as lists of time and level, where the last entry marks
 * the end of the capture. Each line goes through a fresh filter by way of feed and finish, first
 * whole and then cut into blocks, and both ways must give the same output. A table fixes the
 * result for known shapes of noise, and random lines check the rules that hold for any input.
 */
#include "noise/glitch_filter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

namespace lindec::host {

// Stands in the namespace of Transition, so that argument-dependent lookup finds it when the test
// library compares vectors of them.
bool operator==(const Transition& a, const Transition& b) {
  return a.time == b.time && a.level == b.level;
}

// The level is cast to int because an eight-bit value would be printed as a character.
void PrintTo(const Transition& t, std::ostream* os) {
  *os << "{" << t.time << "," << int(t.level) << "}";
}

}  // namespace lindec::host

namespace lindec::noise {
namespace {

using host::Transition;
using Line = std::vector<Transition>;

// Filters a line in blocks of the given size, where 0 means all at once. The output is complete
// only after finish, since the filter may hold back edges it cannot judge yet.
Line filtered(const Line& line, int64_t width, size_t blockSize = 0) {
  GlitchFilter filter(width);
  Line out;
  // For an empty line the size stays 0, which is harmless: the loop below then never runs.
  if (blockSize == 0) blockSize = line.size();
  for (size_t at = 0; at < line.size(); at += blockSize) {
    const size_t n = std::min(blockSize, line.size() - at);
    filter.feed(std::span(line).subspan(at, n), &out);
  }
  filter.finish(&out);
  return out;
}

struct Case {
  const char* what;
  Line in;
  Line out;
};

// Width 10 throughout: phases under 10 are noise, bits are 100 long.
TEST(GlitchFilter, RemovesShortPulsesAndKeepsRealEdges) {
  // An edge in noise goes where the least time has the wrong level. In the wide glitch case, an
  // edge at 100 would leave 7 wrong (102 to 109), one at 109 leaves only 2 (100 to 102), so 109
  // wins. In the ringing case both 100 and 104 leave 2 wrong, and the earlier one is kept.
  const Case cases[] = {
      {"a clean line passes unchanged",
       {{0, 1}, {100, 0}, {200, 1}, {300, 1}},
       {{0, 1}, {100, 0}, {200, 1}, {300, 1}}},
      {"a dominant spike in idle merges the recessive phases",
       {{0, 1}, {50, 0}, {52, 1}, {300, 1}},
       {{0, 1}, {300, 1}}},
      {"a recessive spike inside a dominant bit",
       {{0, 1}, {100, 0}, {150, 1}, {158, 0}, {200, 1}, {300, 1}},
       {{0, 1}, {100, 0}, {200, 1}, {300, 1}}},
      {"a burst of spikes goes as a whole",
       {{0, 1}, {50, 0}, {52, 1}, {54, 0}, {57, 1}, {59, 0}, {60, 1}, {300, 1}},
       {{0, 1}, {300, 1}}},
      {"ringing after an edge leaves the edge where it was",
       {{0, 1}, {100, 0}, {102, 1}, {104, 0}, {200, 1}, {300, 1}},
       {{0, 1}, {100, 0}, {200, 1}, {300, 1}}},
      {"a wide glitch just after an edge: the edge goes where less is noise",
       {{0, 1}, {100, 0}, {102, 1}, {110 - 1, 0}, {200, 1}, {300, 1}},
       {{0, 1}, {109, 0}, {200, 1}, {300, 1}}},
      {"a phase of exactly the width is real",
       {{0, 1}, {100, 0}, {110, 1}, {300, 1}},
       {{0, 1}, {100, 0}, {110, 1}, {300, 1}}},
      {"noise at the start takes the first real level from the first sample",
       {{0, 0}, {3, 1}, {5, 0}, {100, 1}, {300, 1}},
       {{0, 0}, {100, 1}, {300, 1}}},
      {"a pulse cut off by the end of the capture is dropped",
       {{0, 1}, {100, 0}, {200, 1}, {295, 0}, {300, 0}},
       {{0, 1}, {100, 0}, {200, 1}, {300, 1}}},
      {"a change at the very last sample is a phase of no length",
       {{0, 1}, {100, 0}, {200, 1}, {300, 0}},
       {{0, 1}, {100, 0}, {200, 1}, {300, 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(filtered(c.in, 10), c.out) << c.what;
    // However the stream is cut into blocks, the same transitions.
    for (size_t block = 1; block < c.in.size(); ++block)
      EXPECT_EQ(filtered(c.in, 10, block), c.out) << c.what << ", blocks of " << block;
  }
}

TEST(GlitchFilter, ALineOfNoiseKeepsItsFirstAndLastSample) {
  // No phase reaches the width. The output has level 0, as the last sample does, though level 1
  // fills 5 of the 8.
  EXPECT_EQ(filtered({{0, 1}, {3, 0}, {6, 1}, {8, 0}}, 10), (Line{{0, 0}, {8, 0}}));
  EXPECT_EQ(filtered({{5, 1}}, 10), (Line{{5, 1}}));
  EXPECT_EQ(filtered({}, 10), Line{});
}

// Random lines of bits and spikes: whatever the noise, the output is a
// transition list that keeps the first and last sample's times, whose
// phases all last the width or more (but the last, which the end may cut), and that any cut into
// blocks gives.
TEST(GlitchFilter, AnyLineGivesAWellFormedLineWithoutShortPhases) {
  // The fixed seed draws the same lines on every run, so a failing round can be repeated.
  std::mt19937_64 draw(7);
  constexpr int64_t kWidth = 10;
  for (int round = 0; round < 200; ++round) {
    Line in = {{0, static_cast<uint8_t>(draw() % 2)}};
    int64_t t = 0;
    const int changes = 1 + static_cast<int>(draw() % 60);
    for (int i = 0; i < changes; ++i) {
      // About one phase in three lasts 1 to 12, on both sides of the width of 10, and the others
      // 20 to 99, which are real.
      t += draw() % 3 == 0 ? 1 + static_cast<int64_t>(draw() % 12)
                           : 20 + static_cast<int64_t>(draw() % 80);
      in.push_back({t, static_cast<uint8_t>(1 - in.back().level)});
    }
    // The end sample repeats the last level 1 to 30 later, so the final phase may be shorter than
    // the width.
    in.push_back({t + 1 + static_cast<int64_t>(draw() % 30), in.back().level});
    const Line out = filtered(in, kWidth);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.front().time, in.front().time);
    EXPECT_EQ(out.back().time, in.back().time);
    for (size_t i = 1; i < out.size(); ++i) {
      ASSERT_LT(out[i - 1].time, out[i].time) << "round " << round;
      // The last entry only marks the end, so it may repeat the level before it or follow it
      // closely.
      if (i + 1 < out.size()) {
        EXPECT_NE(out[i].level, out[i - 1].level) << "round " << round;
        EXPECT_GE(out[i].time - out[i - 1].time, kWidth) << "round " << round;
      }
    }
    EXPECT_EQ(filtered(in, kWidth, 1 + draw() % 5), out) << "round " << round;
  }
}

}  // namespace
}  // namespace lindec::noise
