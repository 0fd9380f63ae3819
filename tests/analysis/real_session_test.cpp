// The real trailer bus: a master that keeps a 20-slot schedule of 5 to
// 15 ms slots, and four identifiers no node answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "capture/capture.h"
#include "tests/analysis/analysis_fixture.h"
#include "tests/analysis/windowed_analysis.h"

namespace lindec::analysis {
namespace {

namespace fs = std::filesystem;

// The schedule the capture shows: LightState, Body13, TrailerStatus and
// TrailerInfo every 50 ms, the fifth slot taking the other four in turn.
constexpr const char* kTrailerSchedule =
    "Schedule_tables {\n"
    "  Idle {\n"
    "    LightState delay 5 ms; Body13 delay 10 ms; TrailerStatus delay 10 ms;\n"
    "    TrailerInfo delay 10 ms; ChargerPassengerStatus delay 15 ms;\n"
    "    LightState delay 5 ms; Body13 delay 10 ms; TrailerStatus delay 10 ms;\n"
    "    TrailerInfo delay 10 ms; Trailer18Frame delay 15 ms;\n"
    "    LightState delay 5 ms; Body13 delay 10 ms; TrailerStatus delay 10 ms;\n"
    "    TrailerInfo delay 10 ms; ChargerDriverStatus delay 15 ms;\n"
    "    LightState delay 5 ms; Body13 delay 10 ms; TrailerStatus delay 10 ms;\n"
    "    TrailerInfo delay 10 ms; Trailer19Frame delay 15 ms;\n"
    "  }\n"
    "}\n";

TEST(RealSession, TrailerBusPeriodsScheduleAndUnansweredHeaders) {
  const fs::path session = fs::path(LINDEC_CAPTURES_DIR) / "TrailerController__TLIN_IDLE.sr";
  ASSERT_TRUE(fs::exists(session)) << "missing fixture " << session;
  capture::Capture capture;
  std::string error;
  ASSERT_TRUE(capture::readCapture(session.string(), {}, &capture, &error)) << error;
  std::stringstream ldf;
  ldf << std::ifstream(LINDEC_FIXTURES_DIR "/ldf/trailer.ldf").rdbuf() << kTrailerSchedule;

  AnalysedScript traffic;
  traffic.analyse(capture.transitions, writeTestFile(".ldf", ldf.str()), capture.samplePeriodNs);
  const BusAnalysis& result = traffic.result();
  ASSERT_EQ(result.bus.frames, 500u);
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_TRUE(result.events.empty());  // five seconds of traffic, no pause

  const double sample = static_cast<double>(capture.samplePeriodNs);  // 5 us
  const std::map<uint8_t, std::pair<uint64_t, double>> periods = {
      {0x0F, {100, 50e6}}, {0x10, {100, 50e6}}, {0x11, {100, 50e6}}, {0x13, {100, 50e6}},
      {0x18, {25, 200e6}}, {0x19, {25, 200e6}}, {0x29, {25, 200e6}}, {0x2A, {25, 200e6}}};
  ASSERT_EQ(result.ids.size(), periods.size());
  for (const IdentifierStats& id : result.ids) {
    SCOPED_TRACE(id.id);
    const auto [headers, period] = periods.at(id.id);
    EXPECT_EQ(id.headers, headers);
    const bool answers = id.id == 0x0F || id.id == 0x13 || id.id == 0x29 || id.id == 0x2A;
    EXPECT_EQ(id.answered, answers ? headers : 0);
    EXPECT_EQ(id.noResponse, answers ? 0 : headers);
    EXPECT_EQ(id.incomplete, 0u);
    ASSERT_TRUE(id.periodNs);
    // The master's timer jitters by a few tens of microseconds.
    EXPECT_NEAR(id.periodNs->mean, period, 20 * sample);
    EXPECT_LT(id.periodNs->max - id.periodNs->min, 0.2e6);
  }
  for (const FrameTiming& frame : result.frames) {
    EXPECT_NEAR(frame.baud, 19200, 19200 * 0.01);
    EXPECT_EQ(frame.frameNs.has_value(), frame.responseBytes > 0);
  }

  // One run of the table from the first header to the last, every slot on
  // time within a tenth of a millisecond.
  ASSERT_EQ(result.runs.size(), 1u);
  const ScheduleRun& run = result.runs[0];
  EXPECT_EQ(run.missing, 0u);
  EXPECT_EQ(run.foreign, 0u);
  EXPECT_EQ(run.start, result.frames.front().start);
  EXPECT_EQ(run.end, result.frames.back().start);
  for (const SlotStats& slot : run.slots) {
    SCOPED_TRACE(slot.label);
    ASSERT_TRUE(slot.observedNs);
    EXPECT_GE(slot.count, 24u);
    EXPECT_NEAR(slot.observedNs->mean, slot.delayMs * 1e6, 0.1e6);
  }
  // The run and the periods carry over windows cut before breaks.
  expectSameWindowed(traffic.input());
}

}  // namespace
}  // namespace lindec::analysis
