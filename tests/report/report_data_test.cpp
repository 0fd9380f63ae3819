// What the page is given besides the decoder's records: the frames grouped
// from layer 1 when there is no LDF, and the figures taken from the bus
// analysis (the load over time, response spaces).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "report/layer1_frames.h"
#include "report/stats_adapter.h"

namespace lindec::report {
namespace {

analysis::FrameTiming frame(int64_t start, double end, std::vector<uint8_t> data,
                            size_t responseBytes, uint8_t lastByte) {
  analysis::FrameTiming f;
  f.id = 0x21;
  f.start = start;
  f.end = end;
  f.data = std::move(data);
  f.responseBytes = responseBytes;
  f.lastByte = lastByte;
  return f;
}

// A header alone, a frame, and a run longer than eight bytes: each a
// record with its bytes where frameData finds them, the last byte received
// as its checksum, and the analysis' frame pointing at its row.
TEST(Layer1Frames, OneRecordAFrame) {
  std::vector<analysis::FrameTiming> frames = {
      frame(1000, 2000.4, {}, 0, 0), frame(5000, 9000.6, {1, 2, 3}, 4, 0xAA),
      frame(20000, 40000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 13, 0x55)};
  frames[0].flags = PidError;
  const Layer1Frames rows = framesFromLayer1(&frames);
  ASSERT_EQ(rows.records.size(), 3u);
  EXPECT_EQ(rows.records[0].flags, PidError);
  EXPECT_EQ(rows.records[0].dataCount, 0u);
  EXPECT_EQ(rows.records[0].endTime, 2000);
  EXPECT_EQ(rows.records[1].endTime, 9001);
  EXPECT_EQ(rows.records[1].checksum, 0xAA);
  EXPECT_EQ(rows.records[2].checksum, 0x55);
  for (size_t i = 0; i < frames.size(); ++i) {
    const Layer2Record& r = rows.records[i];
    EXPECT_EQ(frames[i].index, static_cast<int64_t>(i));
    EXPECT_EQ(r.startTime, frames[i].start);
    EXPECT_EQ(r.id, 0x21);
    EXPECT_EQ(std::vector<uint8_t>(frameData(r), frameData(r) + r.dataCount), frames[i].data);
  }
}

// The load over time adds up to the summary's load, and a frame across an
// interval's border counts in both.
TEST(PageStatistics, LoadOverTimeIsTheSummarysLoad) {
  analysis::BusAnalysis a;
  a.bus.start = 0;
  a.bus.end = 3'000'000;  // intervals of 10 us
  a.frames = {frame(5000, 15000, {}, 0, 0), frame(1'000'000, 1'002'500, {}, 0, 0)};
  a.bus.load = 12500.0 / 3'000'000;
  ReportInput input;
  input.analysis = &a;
  const nlohmann::json over = busStatistics(input)["loadOverTime"];
  ASSERT_EQ(over["load"].size(), kLoadIntervals);
  EXPECT_DOUBLE_EQ(over["intervalNs"].get<double>(), 10000.0);
  double sum = 0;
  for (const auto& v : over["load"])
    sum += v.get<double>();
  EXPECT_NEAR(sum / kLoadIntervals, a.bus.load, 1e-6);
  EXPECT_DOUBLE_EQ(over["load"][0].get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(over["load"][1].get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(over["load"][100].get<double>(), 0.25);
}

// Each identifier's response spaces are the analysis's, rounded to whole
// nanoseconds, and null for an identifier never answered.
TEST(PageStatistics, ResponseSpacesFromTheAnalysis) {
  analysis::BusAnalysis a;
  a.bus.end = 1'000'000;
  for (uint8_t id : {1, 2}) {
    analysis::IdentifierStats stats;
    stats.id = id;
    a.ids.push_back(stats);
  }
  a.ids[0].responseSpaceNs = analysis::PeriodStats{-900, 10.5, 30.4, 0};
  ReportInput input;
  input.analysis = &a;
  const nlohmann::json ids = busStatistics(input)["ids"];
  EXPECT_EQ(ids[0]["responseSpaceNs"], (nlohmann::json{{"min", -900}, {"mean", 11}, {"max", 30}}));
  EXPECT_TRUE(ids[1]["responseSpaceNs"].is_null());
}

// The page's worst frames: the longest against nominal, at most
// kPageWorstFrames, ranked as one partial sort over all the frames would
// rank them, ties included; a frame without a nominal time has no rank.
TEST(PageStatistics, WorstFramesAsOnePartialSort) {
  analysis::BusAnalysis a;
  a.bus.end = 1'000'000;
  for (int i = 0; i < 50; ++i) {
    analysis::FrameTiming f = frame(i * 10000, i * 10000 + 5000.0, {1}, 2, 0);
    f.index = i;
    f.frameNs = 5000 + (i * 37) % 23;      // many ties
    f.nominalFrameNs = i == 7 ? 0 : 5000;  // frame 7 the longest but unranked
    if (i == 7) f.frameNs = 1e6;
    a.frames.push_back(f);
  }
  std::vector<const analysis::FrameTiming*> ranked;
  for (const auto& f : a.frames)
    if (f.nominalFrameNs > 0) ranked.push_back(&f);
  auto ratio = [](const analysis::FrameTiming* f) { return *f->frameNs / f->nominalFrameNs; };
  std::partial_sort(ranked.begin(), ranked.begin() + kPageWorstFrames, ranked.end(),
                    [&](auto* x, auto* y) { return ratio(x) > ratio(y); });
  ReportInput input;
  input.analysis = &a;
  const nlohmann::json worst = busStatistics(input)["worstFrames"];
  ASSERT_EQ(worst.size(), kPageWorstFrames);
  for (size_t i = 0; i < kPageWorstFrames; ++i)
    EXPECT_EQ(worst[i]["index"], ranked[i]->index) << i;
}

}  // namespace
}  // namespace lindec::report
