// The analysis fed window by window equals the analysis of the whole
// capture, whatever the window size: the figures that look across frames
// (periods, wake-up to header, sleeps, schedule runs, load) carry over.
#include "tests/analysis/windowed_analysis.h"

#include "tests/analysis/analysis_fixture.h"

namespace lindec::analysis {
namespace {

constexpr int64_t kPeriod = 1000;

// The script is the traffic to synthesise. The tables are schedule text for clusterLdf(), whose
// frames F1 to F4 appear in the scripts as identifiers 0x10 to 0x13.
struct WindowedCase {
  const char* name;
  const char* script;
  const char* tables;
};

// The plain tests below pick cases by index: 0 for events, 1 for frame figures, 2 for schedule
// runs. A new case belongs at the end, or those indexes must move with it.
const WindowedCase kCases[] = {
    {"SleepWakeUpAndGoToSleep",
     "idle 10\nframe 0x10 01\nframe 0x3C 00 FF FF FF FF FF FF FF\nidle 4.5s\n"
     "dominant 1ms\nidle 120ms\nframe 0x10 01\nidle 20ms\ndominant 200us\nidle 50ms\n"
     "dominant 300us\nidle 30ms\ndominant 2ms\nidle 100ms\nframe 0x11 01 02\n"
     // A wake-up after an unanswered header, and a capture that ends asleep.
     "header 0x12\nidle 1s\ndominant 1ms\nidle 50ms\nframe 0x12 01 02 03\nidle 4.2s\n",
     ""},
    {"FaultsAndEqualFrames",
     "idle 10\nframe 0x10 01\nframe 0x11 80 00 parity=bad\nframe 0x12 55 AA truncate=1\n"
     "frame 0x12 55 AA checksum=0x00\nframe 0x12 55 AA stop=dominant@1\n"
     "frame 0x13 01 02 baud=+2%\nframe 0x13 01 02 glitch=20.5:800\nbytes 01 02 03\n"
     "header 0x3D\nframe 0x3F 01\nframe 0x10 01\nframe 0x10 02\nframe 0x11 01 02\n"
     "frame 0x11 01 02\nframe 0x11 01 02\nframe 0x10 01\n",
     ""},
    {"ScheduleRunsAndASwitch",
     "idle 10\nframe 0x10 01\nidle 150\nframe 0x11 01 02\nidle 130\nframe 0x10 01\nidle 150\n"
     "frame 0x11 01 02\nidle 130\nframe 0x10 01\nidle 150\nframe 0x11 01 02\nidle 130\n"
     "frame 0x12 01 02 03\nidle 100\nframe 0x13 01 02 03 04\nidle 90\nframe 0x12 01 02 03\n"
     "idle 100\nframe 0x13 01 02 03 04\nidle 90\nframe 0x3D 01\nidle 90\n"
     "frame 0x12 01 02 03\nidle 100\nframe 0x13 01 02 03 04\nidle 4.5s\nframe 0x10 01\n"
     "idle 150\nframe 0x11 01 02\nidle 130\nframe 0x10 01\n",
     "Schedule_tables {\n  A { F1 delay 10 ms; F2 delay 10 ms; }\n"
     "  B { F3 delay 8 ms; F4 delay 8 ms; }\n  C { MasterReq delay 10 ms; }\n}\n"},
};

// gtest registers the parameterised cases as Captures/Windowed, so the plain TEST(Windowed, ...)
// tests form a suite of their own and do not clash with this fixture.
class Windowed : public testing::TestWithParam<WindowedCase> {};

TEST_P(Windowed, SameAnalysisAsTheWholeCapture) {
  AnalysedScript traffic;
  traffic.run(GetParam().script, clusterLdf(GetParam().tables), kPeriod);
  // Too few frames would leave little to cut. Six breaks give six windows at one frame a window,
  // and three at two.
  ASSERT_GE(traffic.result().bus.frames, 6u);
  expectSameWindowed(traffic.input());
  {
    SCOPED_TRACE("layer 1 only");
    // Both sides of the comparison are computed afresh from the reduced input, so this does not
    // compare against the layer-2 result.
    expectSameWindowed(layer1Only(traffic.input()));
  }
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Captures, Windowed, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The figures the windows must carry over are there to compare.
TEST(Windowed, CasesHoldWhatCrossesWindows) {
  AnalysedScript events;
  events.run(kCases[0].script, clusterLdf(), kPeriod);
  size_t wakeUpsWithHeader = 0, sleeps = 0, goToSleep = 0;
  for (const BusEvent& event : events.result().events) {
    wakeUpsWithHeader += event.type == BusEvent::Type::WakeUp && event.firstHeaderDelayNs;
    sleeps += event.type == BusEvent::Type::Sleep;
    goToSleep += event.type == BusEvent::Type::GoToSleep;
  }
  EXPECT_EQ(wakeUpsWithHeader, 3u);
  // Two idles exceed four seconds: 4.5 s after the 0x3C frame, and the closing 4.2 s, which no
  // later frame ends.
  EXPECT_EQ(sleeps, 2u);
  EXPECT_EQ(goToSleep, 1u);

  AnalysedScript schedule;
  schedule.run(kCases[2].script, clusterLdf(kCases[2].tables), kPeriod);
  ASSERT_GE(schedule.result().runs.size(), 3u);
  // F1 and F2 alternate three times before F3 and F4 take over, so small windows cut inside a run
  // as well as at the switch.
  EXPECT_EQ(schedule.result().runs[0].table, "A");
  EXPECT_EQ(schedule.result().runs[1].table, "B");
}

// Frames kept only when asked for; the longest frames are there either way.
TEST(Windowed, FramesKeptOnlyWhenAskedFor) {
  AnalysedScript traffic;
  traffic.run(kCases[1].script, clusterLdf(), kPeriod);
  const AnalysisInput& input = traffic.input();
  size_t seen = 0;
  // The fourth argument says the windows carry layer 2, the fifth turns frame keeping off. The
  // callback still gets each frame and holds a reference to the counter.
  BusAccumulator accumulator({input.samplePeriodNs, input.ldf, input.tables, true, false,
                              [&](const FrameTiming&) { ++seen; }});
  for (const AnalysisWindow& window : cutIntoWindows(input, 3, false))
    accumulator.add(window);
  const BusAnalysis result = accumulator.finish();
  EXPECT_TRUE(result.frames.empty());
  EXPECT_EQ(seen, traffic.result().frames.size());
  EXPECT_EQ(analysisText(result), analysisText(traffic.result()));
  // Equality needs a script with at least kStatsLongestFrames measured frames, so shortening case
  // 1 can fail here.
  EXPECT_EQ(result.longest.size(), kStatsLongestFrames);
}

}  // namespace
}  // namespace lindec::analysis
