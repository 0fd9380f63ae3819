/*
 * Feeds small CSV texts to readCsv and compares the resulting transitions, as time and level
 * pairs, with lists worked out by hand. Each text goes through a temporary file, since the reader
 * takes a path. The tests cover the conversion of times to nanoseconds, the merging of rows into
 * transitions, the loose syntax that is accepted, and the choice of the level column.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/csv.h"
#include "tests/capture/test_files.h"

namespace lindec::capture {
namespace {

using test::Edge;
using test::edges;
using test::writeTemp;

// Uses EXPECT rather than ASSERT because a gtest ASSERT cannot return from a function with a
// result; after a failed read the caller still gets the capture and goes on. An empty channel
// requests no column, which works only where the text has a single level column.
Capture readOk(const std::string& content, const std::string& channel = "") {
  ReadOptions options;
  options.channel = channel;
  Capture capture;
  std::string error;
  EXPECT_TRUE(readCsv(writeTemp("c.csv", content), options, &capture, &error)) << error;
  return capture;
}

TEST(CsvTime, SecondsAndNanosecondsGiveTheSameCapture) {
  const Capture seconds = readOk("time,lin\n0.000000,1\n0.000104,0\n0.001354,1\n0.002,1\n");
  const Capture ns = readOk("time_ns,lin\n0,1\n104000,0\n1354000,1\n2000000,1\n");
  // The last entry repeats level 1: the final row is kept even without a change, so the list shows
  // where the capture ends.
  const std::vector<Edge> expected = {{0, 1}, {104000, 0}, {1354000, 1}, {2000000, 1}};
  EXPECT_EQ(edges(seconds.transitions), expected);
  EXPECT_EQ(edges(ns.transitions), expected);
  // The gaps are 104000, 1250000 and 646000 ns; 2000 is their greatest common divisor, not the
  // smallest gap.
  EXPECT_EQ(seconds.samplePeriodNs, 2000);
  EXPECT_EQ(seconds.sampleCount, 4u);
  EXPECT_EQ(seconds.channel, "lin");
  EXPECT_EQ(seconds.format, "csv");
}

// Decimal seconds convert exactly: binary floating point would make
// 0.000104 * 1e9 = 103999.99999999999 and truncate it to 103999.
TEST(CsvTime, DecimalSecondsConvertExactly) {
  struct {
    const char* text;
    int64_t ns;
  } cases[] = {
      {"0.000104", 104000},
      {"1.04e-4", 104000},
      {"104E-6", 104000},
      {".5", 500000000},
      {"12.345678901", 12345678901},
      {"9000000000.000000001", 9000000000000000001},
      {"0.0000000015", 2},  // 1.5 ns: halves round away from zero
      {"0.00000000149", 1},
      {"-0.0000000015", -2},
      {"-2.5e-3", -2500000},
      {"0.00000000000001", 0},
      {"+3", 3000000000},
  };
  for (const auto& c : cases) {
    const Capture capture = readOk(std::string("time,lin\n") + c.text + ",0\n");
    // A lone row is both first and last, so it gives exactly one transition; the ASSERT also
    // guards the index below.
    ASSERT_EQ(capture.transitions.size(), 1u) << c.text;
    EXPECT_EQ(capture.transitions[0].time, c.ns) << c.text;
  }
}

TEST(CsvRows, RepeatedLevelsCollapseAndTheSameNanosecondReplaces) {
  // 3 ns: 1 then 0 (the later wins); 5 ns: a repeat; 9 ns: the last row.
  const Capture capture = readOk("time_ns,lin\n0,1\n2,1\n3,1\n3,0\n5,0\n7,1\n7,0\n9,0\n");
  // At 7 ns the 1 is replaced by 0, which equals the level since 3 ns, so no edge remains there.
  EXPECT_EQ(edges(capture.transitions), (std::vector<Edge>{{0, 1}, {3, 0}, {9, 0}}));
  // Counts data rows, including those that collapsed or were replaced.
  EXPECT_EQ(capture.sampleCount, 8u);
}

TEST(CsvRows, ToleratesCommentsBlankLinesQuotesSpacesAndCrLf) {
  // The header follows a comment and a blank line, and the last row has no line ending.
  const Capture capture = readOk(
      "; exported capture\r\n\r\n\"Time\" , \"lin\"\r\n# first sample\r\n 0 , 1 \r\n"
      "0.5,\"0\"\r\n1,0");
  EXPECT_EQ(edges(capture.transitions),
            (std::vector<Edge>{{0, 1}, {500000000, 0}, {1000000000, 0}}));
  EXPECT_EQ(capture.channel, "lin");
}

TEST(CsvColumns, ChosenByNameOrByIndexAmongLevelColumns) {
  // Indexes count from 0 and skip the time column, so "1" means tx, not rx.
  const std::string csv = "time_ns,rx,tx,en\n0,1,0,1\n10,0,0,1\n20,0,1,0\n30,1,1,0\n";
  struct {
    const char* request;
    const char* column;
    std::vector<Edge> line;
  } cases[] = {
      {"rx", "rx", {{0, 1}, {10, 0}, {30, 1}}},
      {"tx", "tx", {{0, 0}, {20, 1}, {30, 1}}},
      {"1", "tx", {{0, 0}, {20, 1}, {30, 1}}},
      {"2", "en", {{0, 1}, {20, 0}, {30, 0}}},
  };
  for (const auto& c : cases) {
    const Capture capture = readOk(csv, c.request);
    EXPECT_EQ(capture.channel, c.column) << c.request;
    EXPECT_EQ(edges(capture.transitions), c.line) << c.request;
  }
}

// A column named like an index is taken by name first.
TEST(CsvColumns, NameWinsOverIndex) {
  // Index 0 would be the column named "1" and start at level 1; the expected start at 0 proves the
  // name was matched.
  const Capture capture = readOk("time_ns,1,0\n0,1,0\n5,0,0\n", "0");
  EXPECT_EQ(capture.channel, "0");
  EXPECT_EQ(edges(capture.transitions), (std::vector<Edge>{{0, 0}, {5, 0}}));
}

}  // namespace
}  // namespace lindec::capture
