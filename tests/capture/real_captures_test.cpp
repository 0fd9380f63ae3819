// Real sigrok sessions from tests/fixtures/sessions, checked against the sample
// numbers another, independent decoder listed for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "tests/capture/test_files.h"

namespace lindec::capture {
namespace {

struct RealSession {
  const char* stem;  // of the .sr file and of its listing, <stem>.<tool>.txt
  const char* channel;
  uint64_t samplerateHz;
  uint64_t samples;
};

// The listing beside `<dir>/<stem>.sr`: `<stem>.<tool>.txt`.
std::string listingPath(const std::string& dir, const std::string& stem) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(stem + ".", 0) == 0 && name.size() > 4 &&
        name.compare(name.size() - 4, 4, ".txt") == 0) {
      return entry.path().string();
    }
  }
  return {};
}

// (first sample, last sample) of each break the listing names.
std::vector<std::pair<uint64_t, uint64_t>> listedBreaks(const std::string& path) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("Break condition") == std::string::npos) continue;
    const size_t dash = line.find('-');
    out.emplace_back(std::stoull(line.substr(0, dash)), std::stoull(line.substr(dash + 1)));
  }
  return out;
}

class RealSessionTest : public ::testing::TestWithParam<RealSession> {};

TEST_P(RealSessionTest, BreaksStartAndEndOnTheListedSamples) {
  const RealSession& c = GetParam();
  const std::string dir = LINDEC_CAPTURES_DIR;
  const std::string base = dir + "/" + c.stem;
  ASSERT_TRUE(std::filesystem::exists(base + ".sr")) << "missing fixture " << base << ".sr";
  const std::string listing = listingPath(dir, c.stem);
  ASSERT_FALSE(listing.empty()) << "no listing for " << base;

  Capture capture;
  std::string error;
  ASSERT_TRUE(readCapture(base + ".sr", ReadOptions{}, &capture, &error)) << error;
  EXPECT_EQ(capture.format, "sr");
  EXPECT_EQ(capture.channel, c.channel);  // the only named probe, by default
  EXPECT_EQ(capture.samplerateHz, c.samplerateHz);
  EXPECT_EQ(capture.sampleCount, c.samples);
  ASSERT_TRUE(test::isWellFormed(capture.transitions));
  auto timeOf = [&](uint64_t sample) {
    return static_cast<int64_t>(sample * 1000000000 / c.samplerateHz);
  };
  EXPECT_EQ(capture.transitions.front().time, 0);
  EXPECT_EQ(capture.transitions.back().time, timeOf(c.samples - 1));

  // The level the capture gives at a time, and whether an edge is there.
  auto at = [&](int64_t t) {
    return std::lower_bound(capture.transitions.begin(), capture.transitions.end(), t,
                            [](const host::Transition& x, int64_t v) { return x.time < v; });
  };
  const auto breaks = listedBreaks(listing);
  ASSERT_FALSE(breaks.empty());
  const auto firstFall = std::find_if(capture.transitions.begin(), capture.transitions.end(),
                                      [](const host::Transition& t) { return t.level == 0; });
  ASSERT_NE(firstFall, capture.transitions.end());
  EXPECT_EQ(firstFall->time, timeOf(breaks.front().first));
  for (const auto& [start, end] : breaks) {
    const auto fall = at(timeOf(start));
    ASSERT_NE(fall, capture.transitions.end());
    EXPECT_EQ(fall->time, timeOf(start)) << "break at sample " << start;
    EXPECT_EQ(fall->level, 0) << "break at sample " << start;
    // Dominant throughout: the next edge is the rise at the listed end.
    ASSERT_NE(fall + 1, capture.transitions.end());
    EXPECT_EQ((fall + 1)->time, timeOf(end)) << "break at sample " << start;
    EXPECT_EQ((fall + 1)->level, 1) << "break at sample " << start;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shared, RealSessionTest,
    ::testing::Values(
        // unitsize 1, eight probes of which only probe3 = D2 is named
        RealSession{"TrailerController__TLIN_IDLE", "D2", 200000, 1000000},
        // unitsize 2, one chunk or two
        RealSession{"sigrok-dumps__lin_generated_single_frame", "LIN-Bus", 10000000, 10000000},
        RealSession{"sigrok-dumps__lin_generated_burst", "LIN-Bus", 1000000, 2000000},
        RealSession{"sigrok-dumps__lin_generated_stress", "LIN-Bus", 2000000, 2000000},
        RealSession{"sigrok-dumps__lin_generated_malformed", "LIN-Bus", 50000000, 10000000},
        RealSession{"sigrok-dumps__lin_generated_malformed2", "LIN-Bus", 10000000, 10000000}),
    [](const ::testing::TestParamInfo<RealSession>& info) {
      std::string n = info.param.stem;
      n = n.substr(n.find("__") + 2);
      std::replace(n.begin(), n.end(), '-', '_');
      return n;
    });

}  // namespace
}  // namespace lindec::capture
