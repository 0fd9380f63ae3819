// Each writer's file, read back, gives the transitions it was given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/csv.h"
#include "capture/sigrok.h"
#include "capture/vcd.h"
#include "tests/capture/test_files.h"

namespace lindec::capture {
namespace {

using test::Edge;
using test::edges;
using test::tempPath;
using test::transitions;

enum class Fmt { Vcd, Csv, Sr };

struct RoundTrip {
  const char* name;
  Fmt format;
  std::vector<Edge> line;  // on the 1 us grid of a 1 MHz session
};

bool write(const RoundTrip& c, const std::string& path, std::string* error) {
  const auto list = transitions(c.line);
  switch (c.format) {
    case Fmt::Vcd:
      return writeVcd(path, list, "lin_rx", error);
    case Fmt::Csv:
      return writeCsv(path, list, "lin_rx", error);
    case Fmt::Sr: {
      SigrokWriteOptions options;
      options.probeName = "lin_rx";
      options.chunkBytes = 1000;  // many chunks, past logic-1-9
      return writeSigrok(path, list, 1000000, options, error);
    }
  }
  return false;
}

// LIN-like: a break, a few bits, an idle tail.
const std::vector<Edge> kFrame = {{0, 1},       {13000, 0},   {690000, 1}, {742000, 0},
                                  {794000, 1},  {846000, 0},  {898000, 1}, {950000, 0},
                                  {1002000, 1}, {12345000, 1}};
const std::vector<Edge> kEndsOnChange = {{0, 0}, {1000, 1}, {2000, 0}, {9000, 1}};
const std::vector<Edge> kSingle = {{0, 1}};

class RoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTripTest, ReadsBackWhatWasWritten) {
  const RoundTrip& c = GetParam();
  const std::string path = tempPath("capture");
  std::string error;
  ASSERT_TRUE(write(c, path, &error)) << error;
  Capture capture;
  ASSERT_TRUE(readCapture(path, ReadOptions{}, &capture, &error)) << error;
  EXPECT_EQ(edges(capture.transitions), c.line);
  EXPECT_EQ(capture.channel.substr(capture.channel.rfind('.') + 1), "lin_rx");
  EXPECT_EQ(capture.samplePeriodNs, 1000);
  if (c.format == Fmt::Sr) {
    EXPECT_EQ(capture.format, "sr");
    EXPECT_EQ(capture.samplerateHz, 1000000u);
    EXPECT_EQ(capture.sampleCount, static_cast<uint64_t>(c.line.back().first / 1000 + 1));
  } else {
    EXPECT_EQ(capture.format, c.format == Fmt::Vcd ? "vcd" : "csv");
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest,
                         ::testing::Values(RoundTrip{"vcd_frame", Fmt::Vcd, kFrame},
                                           RoundTrip{"vcd_ends_on_change", Fmt::Vcd, kEndsOnChange},
                                           RoundTrip{"csv_frame", Fmt::Csv, kFrame},
                                           RoundTrip{"csv_ends_on_change", Fmt::Csv, kEndsOnChange},
                                           RoundTrip{"sr_frame", Fmt::Sr, kFrame},
                                           RoundTrip{"sr_ends_on_change", Fmt::Sr, kEndsOnChange},
                                           RoundTrip{"sr_single_sample", Fmt::Sr, kSingle}),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                           return std::string(info.param.name);
                         });

// At a samplerate that does not divide 1 s, sample k lies at
// floor(k * 1e9 / rate): writing those times puts each edge back on sample
// k, with no drift however far into the capture.
TEST(SigrokRoundTrip, SamplerateThatDoesNotDivideASecond) {
  const uint64_t rate = 3000000;
  auto at = [&](int64_t k) { return k * 1000000000 / static_cast<int64_t>(rate); };
  const std::vector<Edge> line = {{0, 1}, {at(1), 0}, {at(2), 1}, {at(3000), 0}, {at(300001), 1}};
  const std::string path = tempPath("s.sr");
  std::string error;
  ASSERT_TRUE(writeSigrok(path, transitions(line), rate, &error)) << error;
  Capture capture;
  ASSERT_TRUE(readSigrok(path, ReadOptions{}, &capture, &error)) << error;
  EXPECT_EQ(edges(capture.transitions), line);
  EXPECT_EQ(capture.samplePeriodNs, 333);
  EXPECT_EQ(capture.sampleCount, 300002u);
}

// Edges off the grid come into force at the first sample at or after them;
// of two edges within one sample period only the later is seen; levels
// before time 0 only set the first sample.
TEST(SigrokRoundTrip, EdgesOffTheGridMoveToTheNextSample) {
  const std::vector<Edge> written = {{-5000, 0}, {-100, 1}, {1500, 0}, {2100, 1},
                                     {2600, 0},  {4000, 1}, {6999, 1}};
  const std::string path = tempPath("s.sr");
  std::string error;
  ASSERT_TRUE(writeSigrok(path, transitions(written), 1000000, &error)) << error;
  Capture capture;
  ASSERT_TRUE(readSigrok(path, ReadOptions{}, &capture, &error)) << error;
  // 2100 and 2600 both come into force at sample 3, where 2600 wins; 6999
  // lies after the last sample (6).
  EXPECT_EQ(edges(capture.transitions),
            (std::vector<Edge>{{0, 1}, {2000, 0}, {4000, 1}, {6000, 1}}));
}

TEST(Writers, RefuseListsThatNoReaderCouldGiveBack) {
  const std::string path = tempPath("out");
  std::string error;
  EXPECT_FALSE(writeCsv(path, {}, "rx", &error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_FALSE(writeVcd(path, transitions({{0, 1}, {0, 0}}), "rx", &error));
  EXPECT_NE(error.find("not after"), std::string::npos) << error;
  EXPECT_FALSE(writeVcd(path, transitions({{-1, 1}}), "rx", &error));
  EXPECT_FALSE(writeVcd(path, transitions({{0, 1}}), "lin rx", &error));
  EXPECT_NE(error.find("lin rx"), std::string::npos) << error;
  EXPECT_FALSE(writeSigrok(path, transitions({{-10, 1}}), 1000000, &error));
  EXPECT_FALSE(writeCsv("/nonexistent-dir/x.csv", transitions({{0, 1}}), "rx", &error));
  EXPECT_NE(error.find("/nonexistent-dir/x.csv"), std::string::npos) << error;
}

}  // namespace
}  // namespace lindec::capture
