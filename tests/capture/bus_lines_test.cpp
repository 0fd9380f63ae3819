// Several lines written side by side: each channel read back alone is its
// line lasting from the capture's start to its end, in every format, and
// all read at once the same.
#include "capture/bus_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/channel_streams.h"
#include "tests/capture/test_files.h"

namespace lindec::capture {
namespace {

using test::Edge;
using test::edges;

// Lines that start and end at different times, one ending on a change and
// one on a repeated level; on a 1 µs grid, so a 1 MHz session keeps them.
std::vector<NamedLine> staggered() {
  // The closing pair of rx repeats level 1, so it marks only where the line stops, while tx stops
  // on a real change to 0. Neither covers the whole span of 0 to 15000 that the three lines have
  // together.
  return {
      {"rx", test::transitions({{0, 1}, {3000, 0}, {5000, 1}, {9000, 1}})},
      {"tx", test::transitions({{2000, 0}, {4000, 1}, {6000, 0}})},
      {"wake", test::transitions({{1000, 1}, {12000, 0}, {15000, 0}})},
  };
}

// The first level of a line is carried back to time 0 and its last level on to 15000. So tx's 0 at
// 2000 becomes the level at 0, and rx's repeated 1 at 9000 gives way to one at 15000.
TEST(BusLines, EachChannelReadsBackAsItsLineOverTheWholeCapture) {
  // The capture runs from 0 (rx's start) to 15000 (wake's end).
  const std::vector<std::vector<Edge>> expected = {
      {{0, 1}, {3000, 0}, {5000, 1}, {15000, 1}},
      {{0, 0}, {4000, 1}, {6000, 0}, {15000, 0}},
      {{0, 1}, {12000, 0}, {15000, 0}},
  };
  const std::vector<NamedLine> lines = staggered();
  const std::string vcd = test::tempPath("lines.vcd");
  const std::string csv = test::tempPath("lines.csv");
  const std::string sr = test::tempPath("lines.sr");
  std::string error;
  ASSERT_TRUE(writeVcdLines(vcd, lines, &error)) << error;
  ASSERT_TRUE(writeCsvLines(csv, lines, &error)) << error;
  // At 1 MHz the samples are 1000 ns apart, so 15000 is sample 15 and no edge has to move.
  ASSERT_TRUE(writeSigrokLines(sr, lines, 1000000, 7, &error)) << error;
  for (const std::string& path : {vcd, csv, sr}) {
    SCOPED_TRACE(path);
    std::vector<std::string> names;
    // The names are collected in the order of lines, so expected[k] serves both the single reads
    // and the joint read below.
    for (size_t k = 0; k < lines.size(); ++k) {
      ReadOptions options;
      options.channel = lines[k].name;
      Capture one;
      ASSERT_TRUE(readCapture(path, options, &one, &error)) << error;
      EXPECT_EQ(edges(one.transitions), expected[k]) << lines[k].name;
      names.push_back(lines[k].name);
    }
    ReadOptions options;
    // With at most two transitions per block, the four edges of rx cannot arrive in one call, so
    // the joining is tested too.
    options.blockTransitions = 2;
    std::unique_ptr<MultiTransitionStream> all = openCaptureChannels(path, options, names, &error);
    ASSERT_TRUE(all) << error;
    std::vector<std::vector<host::Transition>> blocks, joined(lines.size());
    // blocks starts empty and is indexed by line after each call, so next must size it to one
    // entry per channel asked.
    while (all->next(&blocks)) {
      for (size_t k = 0; k < lines.size(); ++k) {
        joined[k].insert(joined[k].end(), blocks[k].begin(), blocks[k].end());
        // The block goes back to next empty, so what it holds afterwards came from that call
        // alone.
        blocks[k].clear();
      }
    }
    for (size_t k = 0; k < lines.size(); ++k)
      EXPECT_EQ(edges(joined[k]), expected[k]) << lines[k].name;
  }
}

// Nine lines take a second byte of each sample.
TEST(BusLines, ASessionOfMoreThanEightLinesUsesWiderSamples) {
  std::vector<NamedLine> lines;
  for (int k = 0; k < 9; ++k) {
    lines.push_back(
        {"bus" + std::to_string(k),
         test::transitions({{0, k % 2}, {1000 * (k + 1), 1 - k % 2}, {20000, 1 - k % 2}})});
  }
  const std::string sr = test::tempPath("nine.sr");
  std::string error;
  ASSERT_TRUE(writeSigrokLines(sr, lines, 1000000, 4096, &error)) << error;
  for (int k = 0; k < 9; ++k) {
    ReadOptions options;
    // Channel "8" is the ninth line, the lowest bit of the second byte.
    options.channel = std::to_string(k);  // the probe's bit
    Capture one;
    ASSERT_TRUE(readCapture(sr, options, &one, &error)) << error;
    EXPECT_EQ(one.channel, lines[k].name);
    // These lines already share the start 0 and the end 20000, so they come back without being
    // extended.
    EXPECT_EQ(edges(one.transitions), edges(lines[k].transitions));
  }
}

TEST(BusLines, LinesThatCannotBeWrittenAreRefused) {
  const std::vector<host::Transition> line = test::transitions({{0, 1}, {10, 0}});
  std::vector<NamedLine> many;
  // The names differ, so the number of lines is the only ground for a refusal.
  for (int k = 0; k < 65; ++k)
    many.push_back({"l" + std::to_string(k), line});
  // The three writers must refuse each case with the same words, whatever the format.
  const struct {
    std::vector<NamedLine> lines;
    const char* said;
  } cases[] = {
      {{}, "no line to write"},
      {{{"a", line}, {"a", line}}, "two lines are named 'a'"},
      {{{"a", line}, {"", line}}, "channel name ''"},
      {{{"a", line}, {"b", {}}}, "b: no transitions"},
  };
  for (const auto& c : cases) {
    for (const char* leaf : {"bad.vcd", "bad.csv", "bad.sr"}) {
      const std::string path = test::tempPath(leaf);
      std::string error;
      const bool written = std::string(leaf) == "bad.vcd" ? writeVcdLines(path, c.lines, &error)
                           : std::string(leaf) == "bad.csv"
                               ? writeCsvLines(path, c.lines, &error)
                               : writeSigrokLines(path, c.lines, 1000000, 4096, &error);
      EXPECT_FALSE(written) << leaf;
      EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
  }
  std::string error;
  // This stands outside the table because the limit of 64 is a session's, and its message is
  // expected from that writer only.
  EXPECT_FALSE(writeSigrokLines(test::tempPath("many.sr"), many, 1000000, 4096, &error));
  EXPECT_NE(error.find("65 lines; a session holds up to 64"), std::string::npos) << error;
}

}  // namespace
}  // namespace lindec::capture
