// Per-frame timing against the script that made the traffic, at several
// sample periods.
#include <gtest/gtest.h>

#include "analysis/analysis_json.h"
#include "tests/analysis/analysis_fixture.h"

namespace lindec::analysis {
namespace {

struct TimingCase {
  const char* name;
  const char* line;  // one frame or header line
  double baud;       // its rate
  int64_t period;    // sample period, ns
  // What the line asks for, in bit times.
  double breakBits, delimiterBits, spaceBits, interByteBits;
  int dataBytes;  // 0 for a header
  int ldfBytes;   // the frame's length in the LDF
  bool headerTooLong, frameTooLong;
};

// Every figure lies within one sample period of the script, except that a
// stop bit's end is placed ten measured bit times after its start bit, and
// the bit time itself may be off by up to an eighth of a sample period.
double tolerance(int64_t period, double bitTimes) {
  const double p = static_cast<double>(std::max<int64_t>(period, 1));
  return p + bitTimes * p / 8;
}

class FrameTimingTest : public testing::TestWithParam<TimingCase> {};

TEST_P(FrameTimingTest, MatchesTheScript) {
  const TimingCase& c = GetParam();
  AnalysedScript traffic;
  traffic.run(std::string("baud ") + std::to_string(c.baud) + "\nidle 10\n" + c.line + "\n",
              clusterLdf(), c.period);
  const BusAnalysis& result = traffic.result();
  ASSERT_EQ(result.frames.size(), 1u);
  const FrameTiming& f = result.frames[0];
  const double bit = 1e9 / c.baud;
  const double p = static_cast<double>(c.period);

  EXPECT_NEAR(static_cast<double>(f.start), static_cast<double>(traffic.itemStart(2)), p);
  EXPECT_NEAR(f.bitNs, bit, p / 8 + 0.2);
  EXPECT_NEAR(f.baud, c.baud, c.baud * (p / 8 + 0.2) / bit * 1.01);
  ASSERT_TRUE(f.baudDeviation.has_value());
  EXPECT_NEAR(*f.baudDeviation, (f.baud - 19200) / 19200 * 100, 1e-6);
  EXPECT_NEAR(f.breakBits * bit, c.breakBits * bit, tolerance(c.period, c.breakBits));
  EXPECT_NEAR(f.delimiterBits * bit, c.delimiterBits * bit, tolerance(c.period, c.delimiterBits));
  const double header = (c.breakBits + c.delimiterBits + 20) * bit;
  EXPECT_NEAR(f.headerNs, header, tolerance(c.period, 10));
  EXPECT_EQ(f.headerTooLong, c.headerTooLong);
  EXPECT_EQ(frameTimingText(f), frameTimingJson(f).dump());  // the streamed form is the tree's
  EXPECT_EQ(f.frameTooLong, c.frameTooLong);
  const double nominalBits = 34 + 10.0 * (c.ldfBytes + 1);
  EXPECT_NEAR(f.nominalFrameNs, nominalBits * bit, nominalBits * (p / 8 + 0.2));
  if (c.dataBytes == 0) {
    EXPECT_FALSE(f.responseSpaceNs || f.responseNs || f.frameNs);
    EXPECT_TRUE(f.interByteNs.empty());
    return;
  }
  ASSERT_TRUE(f.responseSpaceNs && f.responseNs && f.frameNs);
  EXPECT_NEAR(*f.responseSpaceNs, c.spaceBits * bit, tolerance(c.period, 10));
  ASSERT_EQ(f.interByteNs.size(), static_cast<size_t>(c.dataBytes));  // data bytes and checksum
  for (double space : f.interByteNs)
    EXPECT_NEAR(space, c.interByteBits * bit, tolerance(c.period, 10));
  const double response = (10.0 * (c.dataBytes + 1) + c.interByteBits * c.dataBytes) * bit;
  EXPECT_NEAR(*f.responseNs, response, tolerance(c.period, 10));
  EXPECT_NEAR(*f.frameNs, header + c.spaceBits * bit + response, tolerance(c.period, 10));
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, FrameTimingTest,
    testing::Values(
        TimingCase{"Healthy", "frame 0x11 01 02", 19200, 1, 13, 1, 0, 0, 2, 2, false, false},
        TimingCase{"SampledAt1MHz", "frame 0x17 01 02 03 04 05 06 07 08", 19200, 1000, 13, 1, 0, 0,
                   8, 8, false, false},
        TimingCase{"SpacesAndLongBreak",
                   "frame 0x13 01 02 03 04 break=17.5 delimiter=2.25 space=3.5 interbyte=1.5",
                   19200, 1000, 17.5, 2.25, 3.5, 1.5, 4, 4, false, false},
        TimingCase{"SlowMasterAt200kHz", "frame 0x12 01 02 03 space=1 interbyte=0.5", 9600, 5000,
                   13, 1, 1, 0.5, 3, 3, false, false},
        TimingCase{"FastFractionalRate", "frame 0x10 A5 interbyte=2", 19700.5, 10, 13, 1, 0, 2, 1,
                   1, false, false},
        TimingCase{"HeaderTooLong", "header 0x14 break=30 delimiter=4", 19200, 100, 30, 4, 0, 0, 0,
                   5, true, false},
        TimingCase{"FrameTooLong", "frame 0x11 01 02 space=20 interbyte=15", 19200, 100, 13, 1, 20,
                   15, 2, 2, false, true}),
    [](const testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

// A response that breaks off is measured to the end of its last byte, and
// the nominal time still counts the frame's full length from the LDF.
TEST(FrameTiming, TruncatedResponseEndsAtItsLastByte) {
  AnalysedScript traffic;
  traffic.run("idle 10\nframe 0x17 01 02 03 04 05 06 07 08 truncate=3\nidle 30\n", clusterLdf(), 1);
  const FrameTiming& f = traffic.result().frames.at(0);
  const double bit = 1e9 / 19200;
  EXPECT_EQ(f.responseBytes, 3u);
  EXPECT_NEAR(*f.responseNs, 30 * bit, 3);
  EXPECT_NEAR(f.nominalFrameNs, (34 + 90) * bit, 12);
  EXPECT_TRUE(f.flags & Incomplete);
}

// An identifier the LDF does not define ends its layer-2 record at the
// identifier; the bytes after it are still its response, and its nominal
// length is the received one (the last byte taken as the checksum).
TEST(FrameTiming, UndefinedIdentifierKeepsItsResponse) {
  AnalysedScript traffic;
  traffic.run("idle 10\nframe 0x20 01 02 03 space=2\nidle 30\n", clusterLdf(), 1);
  const FrameTiming& f = traffic.result().frames.at(0);
  const double bit = 1e9 / 19200;
  EXPECT_TRUE(f.flags & IdUndefined);
  EXPECT_EQ(f.responseBytes, 4u);
  EXPECT_NEAR(*f.responseSpaceNs, 2 * bit, 3);
  EXPECT_NEAR(f.nominalFrameNs, (34 + 40) * bit, 12);
  EXPECT_EQ(f.data, (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace lindec::analysis
