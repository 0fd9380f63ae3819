/*
 * Runs readVcd on a shared fixture and on small VCD texts assembled here, and compares the Capture
 * it fills with edges, counts and periods worked out by hand. The wire tests check how a requested
 * name or index is resolved in the fixture, and what the error says when it is not. The timescale
 * and time tests build a text, write it with writeTemp and read it back, so input and expected
 * nanoseconds stand side by side. The expected edge lists close with an entry at the capture's end
 * that repeats the level in force.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/vcd.h"
#include "tests/capture/test_files.h"

namespace lindec::capture {
namespace {

using test::Edge;
using test::edges;
using test::writeTemp;

const std::string kFixture = std::string(LINDEC_CAPTURE_FIXTURES) + "/nested_scopes.vcd";

// `path` is the full dotted name the capture must report, whichever short name or index `request`
// used. The times in `line` and `period` are nanoseconds, not ticks of the file's timescale.
struct WireCase {
  const char* request;
  const char* path;
  std::vector<Edge> line;
  uint64_t unknown;
  int64_t period;
};

class VcdWireTest : public ::testing::TestWithParam<WireCase> {};

// Timescale 10 ns; the file ends at #400 = 4000 ns, after every change.
TEST_P(VcdWireTest, ReadsTheRequestedWire) {
  const WireCase& c = GetParam();
  ReadOptions options;
  options.channel = c.request;
  Capture capture;
  std::string error;
  ASSERT_TRUE(readVcd(kFixture, options, &capture, &error)) << error;
  EXPECT_EQ(capture.channel, c.path);
  EXPECT_EQ(edges(capture.transitions), c.line);
  EXPECT_EQ(capture.unknownLevels, c.unknown);
  EXPECT_EQ(capture.samplePeriodNs, c.period);
  EXPECT_EQ(capture.format, "vcd");
}

// The expected periods equal the greatest common divisor of the gaps between the listed edges:
// en[0] has gaps of 2500 and 1500, which gives 500. The z of node.rx at 1500 leaves the level at
// 1, so it adds no edge and the period stays 2000.
INSTANTIATE_TEST_SUITE_P(
    NestedScopes, VcdWireTest,
    ::testing::Values(
        WireCase{
            "bench.lin.rx", "bench.lin.rx", {{0, 1}, {1000, 0}, {2000, 1}, {4000, 1}}, 0, 1000},
        WireCase{"lin.rx", "bench.lin.rx", {{0, 1}, {1000, 0}, {2000, 1}, {4000, 1}}, 0, 1000},
        // reg, declared over two lines
        WireCase{"tx", "bench.lin.tx", {{0, 1}, {3000, 0}, {4000, 0}}, 0, 1000},
        // x at 0 and z at 1500 read as recessive and are counted
        WireCase{"node.rx", "bench.node.rx", {{0, 1}, {2000, 0}, {4000, 0}}, 2, 2000},
        // a 1-bit vector changed with b0/b1, named with its bit select
        WireCase{"en[0]", "bench.node.en[0]", {{0, 1}, {2500, 0}, {4000, 0}}, 0, 500},
        // indexes count 1-bit wires only: clk, lin.rx, lin.tx, node.rx, en[0]
        WireCase{"0", "bench.clk", {{0, 0}, {1000, 1}, {2000, 0}, {3000, 1}, {4000, 1}}, 0, 1000},
        WireCase{"4", "bench.node.en[0]", {{0, 1}, {2500, 0}, {4000, 0}}, 0, 500}),
    [](const ::testing::TestParamInfo<WireCase>& info) { return std::to_string(info.index); });

TEST(VcdWire, AmbiguousOrMissingNamesListTheWires) {
  struct {
    const char* request;
    // Each fragment must occur somewhere in the message; their order is not checked.
    std::vector<std::string> fragments;
  } cases[] = {
      {"", {"nested_scopes.vcd:26:", "5 wires", "0 'bench.clk'", "4 'bench.node.en[0]'"}},
      {"rx", {"nested_scopes.vcd:26:", "ambiguous", "'bench.lin.rx'", "'bench.node.rx'"}},
      // multi-bit and real values are not wires we can read
      {"data", {"no wire 'data'", "1 'bench.lin.rx'"}},
      {"vbat", {"no wire 'vbat'"}},
      {"5", {"no wire '5'"}},
  };
  // The error string is new for each case, so text left by an earlier failure cannot satisfy a
  // later one.
  for (const auto& c : cases) {
    ReadOptions options;
    options.channel = c.request;
    Capture capture;
    std::string error;
    EXPECT_FALSE(readVcd(kFixture, options, &capture, &error)) << c.request;
    for (const std::string& f : c.fragments)
      EXPECT_NE(error.find(f), std::string::npos) << c.request << ": " << error;
  }
}

TEST(VcdWire, CrLfLineEndsReadTheSame) {
  // Binary mode here and in writeTemp keeps the line ends exactly as built, even where text mode
  // would translate them.
  std::ifstream in(kFixture, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string crlf;
  for (char c : text)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ReadOptions options;
  // This wire holds the x and z values, so the count of 2 below shows that they are still
  // recognised before a carriage return.
  options.channel = "node.rx";
  Capture lf, dos;
  std::string error;
  ASSERT_TRUE(readVcd(kFixture, options, &lf, &error)) << error;
  ASSERT_TRUE(readVcd(writeTemp("crlf.vcd", crlf), options, &dos, &error)) << error;
  EXPECT_EQ(edges(dos.transitions), edges(lf.transitions));
  EXPECT_EQ(dos.unknownLevels, 2u);
}

// With a single wire declared, a test can leave options.channel at its default. The timescale goes
// in verbatim, which lets a case spread it over several lines.
std::string oneWire(const std::string& timescale, const std::string& body) {
  return "$timescale " + timescale +
         " $end\n$scope module t $end\n$var wire 1 ! w $end\n"
         "$upscope $end\n$enddefinitions $end\n" +
         body;
}

struct TimescaleCase {
  const char* timescale;
  uint64_t raw;
  int64_t changeNs;  // of #raw
  int64_t endNs;     // of #(2 raw)
};

class VcdTimescaleTest : public ::testing::TestWithParam<TimescaleCase> {};

TEST_P(VcdTimescaleTest, ConvertsToNanosecondsRoundingToNearest) {
  // The last timestamp carries no change and just ends the capture, hence the repeated level 0.
  // Each time is rounded from its own raw value: 149999 ticks of 10 fs are 1.49999 ns and give 1,
  // while twice that is 2.99998 ns and gives 3, not 2.
  const TimescaleCase& c = GetParam();
  const std::string body =
      "#0\n1!\n#" + std::to_string(c.raw) + "\n0!\n#" + std::to_string(2 * c.raw) + "\n";
  Capture capture;
  std::string error;
  ASSERT_TRUE(readVcd(writeTemp("t.vcd", oneWire(c.timescale, body)), {}, &capture, &error))
      << error;
  EXPECT_EQ(edges(capture.transitions), (std::vector<Edge>{{0, 1}, {c.changeNs, 0}, {c.endNs, 0}}));
}

INSTANTIATE_TEST_SUITE_P(
    Units, VcdTimescaleTest,
    ::testing::Values(TimescaleCase{"1fs", 1500000, 2, 3},  // 1.5 ns rounds up
                      TimescaleCase{"10 fs", 149999, 1, 3}, TimescaleCase{"100fs", 25000, 3, 5},
                      TimescaleCase{"1 ps", 1499, 1, 3}, TimescaleCase{"\n  10ps\n", 150, 2, 3},
                      TimescaleCase{"100 ps", 15, 2, 3}, TimescaleCase{"1ns", 7, 7, 14},
                      TimescaleCase{"10 ns", 7, 70, 140}, TimescaleCase{"100ns", 7, 700, 1400},
                      TimescaleCase{"1 us", 3, 3000, 6000}, TimescaleCase{"10us", 3, 30000, 60000},
                      TimescaleCase{"100 us", 3, 300000, 600000},
                      TimescaleCase{"1ms", 2, 2000000, 4000000},
                      TimescaleCase{"10 ms", 2, 20000000, 40000000},
                      TimescaleCase{"100ms", 2, 200000000, 400000000},
                      TimescaleCase{"1 s", 2, 2000000000, 4000000000},
                      TimescaleCase{"10s", 2, 20000000000, 40000000000},
                      TimescaleCase{"100 s", 2, 200000000000, 400000000000}));

TEST(VcdTimes, ChangesOnTheSameNanosecondLeaveTheLastInForce) {
  // 100 ps: #10 and #14 are both 1 ns, #30..#32 all 3 ns; #50 has two
  // changes that cancel.
  const std::string body =
      "#0\n1!\n#10\n0!\n#14\n1!\n#30\n0!\n#31\n1!\n#32\n0!\n#40\n#50\n1!\n0!\n#60\n";
  Capture capture;
  std::string error;
  ASSERT_TRUE(readVcd(writeTemp("t.vcd", oneWire("100 ps", body)), {}, &capture, &error)) << error;
  EXPECT_EQ(edges(capture.transitions), (std::vector<Edge>{{0, 1}, {3, 0}, {6, 0}}));
  // Eight is the number of value changes in the body, including those that cancel out; there are
  // nine timestamps.
  EXPECT_EQ(capture.sampleCount, 8u);
  EXPECT_TRUE(test::isWellFormed(capture.transitions));
}

TEST(VcdTimes, SamplePeriodIsNeverBelowTheTimescale) {
  struct {
    const char* timescale;
    const char* body;
    int64_t period;
  } cases[] = {
      {"10 us", "#0\n1!\n", 10000},            // a single sample
      {"100 ps", "#0\n1!\n#7\n0!\n", 1},       // sub-ns: 1 ns at least
      {"1 ns", "#5\n1!\n#35\n0!\n#95\n", 30},  // differences, not absolute times
  };
  // The cases share one scratch file, which writeTemp rewrites and closes before readVcd opens it.
  // In the last case the gaps are 30 and 60, giving 30; the absolute times 5, 35 and 95 would give
  // 5.
  for (const auto& c : cases) {
    Capture capture;
    std::string error;
    ASSERT_TRUE(readVcd(writeTemp("t.vcd", oneWire(c.timescale, c.body)), {}, &capture, &error))
        << error;
    EXPECT_EQ(capture.samplePeriodNs, c.period) << c.timescale << " " << c.body;
  }
}

// Wire b has a value from #0, but a gets its first at #20, so the list starts at 20 and is not
// shifted to zero.
TEST(VcdTimes, CaptureStartsAtTheWiresFirstValueAndEndsAtTheLastTimestamp) {
  // Another wire changes after ours; the last timestamp still ends our capture.
  const std::string vcd =
      "$timescale 1 ns $end\n$var wire 1 ! a $end\n$var wire 1 \" b $end\n$enddefinitions $end\n"
      "#0\n1\"\n#20\n1!\n#30\n0!\n#45\n0\"\n#70\n";
  ReadOptions options;
  options.channel = "a";
  Capture capture;
  std::string error;
  ASSERT_TRUE(readVcd(writeTemp("t.vcd", vcd), options, &capture, &error)) << error;
  EXPECT_EQ(edges(capture.transitions), (std::vector<Edge>{{20, 1}, {30, 0}, {70, 0}}));
  EXPECT_EQ(capture.channel, "a");  // no scope: the plain name
}

}  // namespace
}  // namespace lindec::capture
