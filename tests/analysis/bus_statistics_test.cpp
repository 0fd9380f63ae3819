// Per-identifier statistics, the bus summary and the bus events against
// the script that made the traffic.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/bus_statistics.h"
#include "tests/analysis/analysis_fixture.h"

namespace lindec::analysis {
namespace {

// Renders short LIN scripts into bus traffic, analyses it and checks the counts, the bus summary
// and the event list. Each test makes one AnalysedScript, calls run() with a script and an LDF,
// and only then reads result(), itemStart() and rendered(). Script lines are numbered from 0, idle
// and dominant lines included, so inserting a line shifts the item numbers that the checks use.
// Expected times come from the rendered items, and the tolerances allow for a sample every 1000
// ns.
constexpr int64_t kPeriod = 1000;  // 1 MHz sampling
constexpr double kBit = 1e9 / 19200;

// Returns a reference into `result`, which must outlive it. An identifier the analysis did not
// list throws, which ends the test there.
const IdentifierStats& statsOf(const BusAnalysis& result, uint8_t id) {
  for (const IdentifierStats& stats : result.ids) {
    if (stats.id == id) return stats;
  }
  throw std::out_of_range("no such identifier");
}

// The end of the last stop bit of script item `item`.
double itemFieldsEnd(const AnalysedScript& traffic, size_t item) {
  // An item's fields lie next to each other in the rendered list: with firstField 6 and fieldCount
  // 4 the last one is at index 9. The item needs at least one field, otherwise the index lands
  // before its first.
  const synth::RenderedItem& rendered = traffic.rendered().items.at(item);
  return static_cast<double>(
      traffic.rendered().fields.at(rendered.firstField + rendered.fieldCount - 1).end);
}

TEST(BusStatistics, CountsEachIdentifierAndItsErrors) {
  AnalysedScript traffic;
  traffic.run(
      "idle 10\n"                                        // item 0
      "frame 0x10 01 gap=100\n"                          // 1
      "frame 0x10 02 gap=150\n"                          // 2
      "header 0x10 gap=80\n"                             // 3: unanswered
      "frame 0x10 01 checksum=0x00\n"                    // 4
      "frame 0x11 01 02 parity=bad\n"                    // 5
      "frame 0x12 01 02 03 truncate=1\n"                 // 6
      "frame 0x13 01 02 03 04 stop=dominant@checksum\n"  // 7
      "frame 0x20 01\n"                                  // 8: no such frame in the LDF
      "idle 20\n",
      clusterLdf(), kPeriod);
  const BusAnalysis& result = traffic.result();
  ASSERT_EQ(result.ids.size(), 5u);
  for (size_t i = 1; i < result.ids.size(); ++i)
    EXPECT_LT(result.ids[i - 1].id, result.ids[i].id);

  const IdentifierStats& f1 = statsOf(result, 0x10);
  EXPECT_EQ(f1.name, "F1");
  EXPECT_EQ(f1.headers, 4u);
  EXPECT_EQ(f1.answered, 3u);
  EXPECT_EQ(f1.checksum, 1u);
  EXPECT_EQ(f1.noResponse, 1u);    // the header nobody answered
  EXPECT_EQ(f1.incomplete, 0u);    // only a response that began and broke off
  EXPECT_EQ(f1.distinctData, 2u);  // 01 and 02
  std::vector<double> periods;
  for (size_t item = 2; item <= 4; ++item) {
    periods.push_back(static_cast<double>(traffic.itemStart(item) - traffic.itemStart(item - 1)));
  }
  const double mean = (periods[0] + periods[1] + periods[2]) / 3;
  double squares = 0;
  for (double p : periods)
    squares += (p - mean) * (p - mean);
  ASSERT_TRUE(f1.periodNs);
  EXPECT_NEAR(f1.periodNs->min, *std::min_element(periods.begin(), periods.end()), kPeriod);
  EXPECT_NEAR(f1.periodNs->max, *std::max_element(periods.begin(), periods.end()), kPeriod);
  EXPECT_NEAR(f1.periodNs->mean, mean, kPeriod);
  EXPECT_NEAR(f1.periodNs->stddev, std::sqrt(squares / 3), kPeriod);

  EXPECT_EQ(statsOf(result, 0x11).parity, 1u);
  EXPECT_EQ(statsOf(result, 0x11).answered, 1u);  // the response still came
  EXPECT_EQ(statsOf(result, 0x12).incomplete, 1u);
  EXPECT_EQ(statsOf(result, 0x13).framing, 1u);
  EXPECT_EQ(statsOf(result, 0x20).undefined, 1u);
  EXPECT_FALSE(statsOf(result, 0x20).name);
  EXPECT_FALSE(statsOf(result, 0x20).periodNs);

  EXPECT_EQ(result.bus.frames, 8u);
  EXPECT_EQ(result.bus.errors, 6u);
  // Bus load: every frame from its break to its last stop bit, over the span.
  double busy = 0;
  for (size_t item = 1; item <= 8; ++item) {
    busy += itemFieldsEnd(traffic, item) - static_cast<double>(traffic.itemStart(item));
  }
  const double span = static_cast<double>(result.bus.end - result.bus.start);
  EXPECT_NEAR(span, static_cast<double>(traffic.rendered().transitions.back().time), kPeriod);
  EXPECT_NEAR(result.bus.load, busy / span, 8 * 2.25 * kPeriod / span);
  ASSERT_TRUE(result.bus.baudMean);
  EXPECT_NEAR(*result.bus.baudMean, 19200, 19200 * kPeriod / 8 / kBit);
}

// A response space a little below zero is the bit-time estimate's error
// (four samples' worth) and counted as none; one well below zero is an
// overlap, and kept. Frames without a response add none.
TEST(BusStatistics, ResponseSpacesBelowZeroOnlyWithinTheMeasurementsError) {
  IdentifierTally tally(nullptr, /*samplePeriodNs=*/1);
  auto add = [&](uint8_t id, std::optional<double> space) {
    FrameTiming f;
    f.id = id;
    f.responseSpaceNs = space;
    tally.add(f, 0);
  };
  add(1, -0.6);
  add(1, 30);
  add(1, 12.4);
  add(2, -3.9);
  add(3, -900);
  add(4, std::nullopt);
  const std::vector<IdentifierStats> ids = tally.finish();
  ASSERT_EQ(ids.size(), 4u);
  ASSERT_TRUE(ids[0].responseSpaceNs && ids[1].responseSpaceNs && ids[2].responseSpaceNs);
  EXPECT_EQ(ids[0].responseSpaceNs->min, 0);
  EXPECT_EQ(ids[0].responseSpaceNs->mean, 14);
  EXPECT_EQ(ids[0].responseSpaceNs->max, 30);
  EXPECT_EQ(ids[1].responseSpaceNs->min, 0);
  EXPECT_EQ(ids[2].responseSpaceNs->min, -900);
  EXPECT_FALSE(ids[3].responseSpaceNs);
}

// The slaves act on a go-to-sleep command only when they received it
// whole and sound; one they discarded is no event.
TEST(BusEvents, GoToSleepOnlyWhenReceivedWhole) {
  const std::pair<const char*, size_t> cases[] = {
      {"", 1},
      {" checksum=0x55", 0},
      {" truncate=3", 0},
      {" parity=bad", 0},
      {" stop=dominant@2", 0},
  };
  for (const auto& [fault, expected] : cases) {
    SCOPED_TRACE(fault);
    AnalysedScript traffic;
    traffic.run(std::string("idle 10\nframe 0x3C 00 FF FF FF FF FF FF FF") + fault + "\nidle 20\n",
                clusterLdf(), kPeriod);
    size_t goToSleep = 0;
    for (const BusEvent& event : traffic.result().events)
      goToSleep += event.type == BusEvent::Type::GoToSleep;
    EXPECT_EQ(goToSleep, expected);
  }
}

TEST(BusEvents, WakeUpsSleepAndGoToSleep) {
  AnalysedScript traffic;
  traffic.run(
      "idle 10\n"                             // 0
      "frame 0x10 01\n"                       // 1
      "frame 0x3C 00 FF FF FF FF FF FF FF\n"  // 2: go to sleep
      "idle 4.5s\n"                           // 3
      "dominant 1ms\n"                        // 4: wake-up
      "idle 120ms\n"                          // 5
      "frame 0x10 01\n"                       // 6: first header after it
      "idle 20ms\n"                           // 7
      "dominant 200us\n"                      // 8: too short
      "idle 50ms\n"                           // 9
      "dominant 6ms\n"                        // 10: too long
      "idle 50ms\n"                           // 11
      "dominant 300us\n"                      // 12: wake-up, another follows
      "idle 30ms\n"                           // 13
      "dominant 2ms\n"                        // 14: wake-up
      "idle 100ms\n"                          // 15
      "frame 0x11 01 02\n"                    // 16
      "idle 4.2s\n",                          // 17: the capture ends asleep
      clusterLdf(), kPeriod);
  const auto& events = traffic.result().events;
  using Type = BusEvent::Type;
  // The pulses of 200 us and 6 ms make no event, and neither do the silences of 120 ms and less;
  // only those of 4.5 s and 4.2 s count as sleep.
  ASSERT_EQ(events.size(), 6u);
  const double p = kPeriod;

  EXPECT_EQ(events[0].type, Type::GoToSleep);
  EXPECT_NEAR(static_cast<double>(events[0].start), static_cast<double>(traffic.itemStart(2)), p);

  EXPECT_EQ(events[1].type, Type::Sleep);
  // Sleep runs from the last stop bit of the go-to-sleep frame to the start of the wake-up pulse.
  // The stop bit's end is computed, not an edge, hence the wider tolerance.
  const double asleep = itemFieldsEnd(traffic, 2);
  EXPECT_NEAR(static_cast<double>(events[1].start), asleep, 2.25 * p);
  EXPECT_NEAR(events[1].lengthNs, static_cast<double>(traffic.itemStart(4)) - asleep, 2.25 * p);
  EXPECT_FALSE(events[1].untilCaptureEnd);

  // The delay runs from the end of the pulse to the next header, so it equals the idle item
  // between them. Item 12 has none because another wake-up comes before any header.
  const std::pair<size_t, std::optional<double>> wakeUps[] = {
      {4, 120e6}, {12, std::nullopt}, {14, 100e6}};
  for (size_t w = 0; w < 3; ++w) {
    SCOPED_TRACE(w);
    const BusEvent& event = events[2 + w];
    const auto [item, delay] = wakeUps[w];
    EXPECT_EQ(event.type, Type::WakeUp);
    EXPECT_NEAR(static_cast<double>(event.start), static_cast<double>(traffic.itemStart(item)), p);
    EXPECT_NEAR(event.lengthNs,
                static_cast<double>(traffic.itemStart(item + 1) - traffic.itemStart(item)), p);
    ASSERT_EQ(event.firstHeaderDelayNs.has_value(), delay.has_value());
    if (delay) {
      EXPECT_NEAR(*event.firstHeaderDelayNs, *delay, p);
    }
  }

  // No go-to-sleep frame comes before this one: the silence after item 16 is enough, and its
  // length is taken up to the end of the capture.
  EXPECT_EQ(events[5].type, Type::Sleep);
  EXPECT_TRUE(events[5].untilCaptureEnd);
  EXPECT_NEAR(
      events[5].lengthNs,
      static_cast<double>(traffic.rendered().transitions.back().time) - itemFieldsEnd(traffic, 16),
      2.25 * p);
}

// Layer 2 takes the byte a wake-up pulse reads as for the response of the
// header before it, however late; the analysis does not.
TEST(BusEvents, WakeUpAfterAnUnansweredHeaderIsNoResponse) {
  AnalysedScript traffic;
  traffic.run("idle 10\nheader 0x10\nidle 1s\ndominant 1ms\nidle 50ms\nframe 0x10 01\n",
              clusterLdf(), kPeriod);
  const BusAnalysis& result = traffic.result();
  // The pulse must become neither a response byte of the first header nor a frame of its own.
  ASSERT_EQ(result.frames.size(), 2u);
  EXPECT_EQ(result.frames[0].responseBytes, 0u);
  EXPECT_FALSE(result.frames[0].frameNs);
  // A single event also means that the one-second silence is not reported as sleep.
  ASSERT_EQ(result.events.size(), 1u);
  EXPECT_EQ(result.events[0].type, BusEvent::Type::WakeUp);
  EXPECT_NEAR(*result.events[0].firstHeaderDelayNs, 50e6, kPeriod);
  EXPECT_EQ(statsOf(result, 0x10).answered, 1u);
}

}  // namespace
}  // namespace lindec::analysis
