// What the page is given besides the decoder's records: the frames grouped
// from layer 1 when there is no LDF, and the figures taken from the bus
// analysis (the load over time, response spaces).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

// A response space a little below zero is the bit-time estimate's error
// and shown as none; one well below zero is an overlap, and kept.
TEST(PageStatistics, ResponseSpacesBelowZeroOnlyWithinTheMeasurementsError) {
  analysis::BusAnalysis a;
  a.bus.end = 1'000'000;
  auto answered = [](uint8_t id, double space) {
    analysis::FrameTiming f = frame(0, 100, {1}, 2, 0);
    f.id = id;
    f.responseSpaceNs = space;
    return f;
  };
  a.frames = {answered(1, -0.6), answered(1, 30), answered(2, -3.9), answered(3, -900)};
  for (uint8_t id : {1, 2, 3}) {
    analysis::IdentifierStats stats;
    stats.id = id;
    a.ids.push_back(stats);
  }
  ReportInput input;
  input.analysis = &a;
  input.samplePeriodNs = 1;
  const nlohmann::json ids = busStatistics(input)["ids"];
  EXPECT_EQ(ids[0]["responseSpaceNs"]["min"], 0);
  EXPECT_EQ(ids[0]["responseSpaceNs"]["max"], 30);
  EXPECT_EQ(ids[1]["responseSpaceNs"]["min"], 0);
  EXPECT_EQ(ids[2]["responseSpaceNs"]["min"], -900);
}

}  // namespace
}  // namespace lindec::report
