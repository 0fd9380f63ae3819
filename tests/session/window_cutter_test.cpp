// Where the stream is cut: only at breaks where the decoder starts afresh,
// never inside a frame, and at a bound when the bus never goes idle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/window_cutter.h"
#include "synth/frame_script.h"
#include "synth/script_renderer.h"

namespace lindec::session {
namespace {

std::vector<host::Transition> render(const std::string& script) {
  synth::FrameScript parsed;
  std::string error;
  EXPECT_TRUE(synth::parseFrameScript(script, "test.lin", &parsed, &error)) << error;
  synth::RenderedScript rendered;
  EXPECT_TRUE(synth::renderScript(parsed, {}, &rendered, &error)) << error;
  return rendered.transitions;
}

// The breaks of the script's items that are frames or headers, in ns.
std::vector<int64_t> itemStarts(const std::string& script) {
  synth::FrameScript parsed;
  std::string error;
  EXPECT_TRUE(synth::parseFrameScript(script, "test.lin", &parsed, &error)) << error;
  synth::RenderedScript rendered;
  EXPECT_TRUE(synth::renderScript(parsed, {}, &rendered, &error)) << error;
  std::vector<int64_t> starts;
  for (size_t i = 0; i < parsed.items.size(); ++i)
    starts.push_back(rendered.items[i].start);
  return starts;
}

std::vector<Window> cut(const std::vector<host::Transition>& transitions, uint64_t frames,
                        uint64_t maxTransitions = uint64_t{1} << 22) {
  CutterOptions options;
  options.framesPerWindow = frames;
  options.maxTransitions = maxTransitions;
  WindowCutter cutter(options);
  std::vector<Window> windows;
  for (size_t i = 0; i < transitions.size(); i += 5)
    cutter.feed(std::span(transitions).subspan(i, std::min<size_t>(5, transitions.size() - i)),
                &windows);
  cutter.finish(&windows);
  return windows;
}

// The first transition of every window but the first.
std::vector<int64_t> cutTimes(const std::vector<Window>& windows) {
  std::vector<int64_t> times;
  for (size_t i = 1; i < windows.size(); ++i)
    times.push_back(windows[i].transitions.front().time);
  return times;
}

void expectWhole(const std::vector<Window>& windows, const std::vector<host::Transition>& all) {
  std::vector<host::Transition> joined;
  for (size_t i = 0; i < windows.size(); ++i) {
    joined.insert(joined.end(), windows[i].transitions.begin(), windows[i].transitions.end());
    if (i + 1 < windows.size()) {
      ASSERT_TRUE(windows[i].end.has_value());
      EXPECT_EQ(*windows[i].end, windows[i + 1].transitions.front().time);
    }
  }
  EXPECT_FALSE(windows.back().end.has_value());
  ASSERT_EQ(joined.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(joined[i].time, all[i].time);
    EXPECT_EQ(joined[i].level, all[i].level);
  }
}

TEST(WindowCutter, CutsAtTheBreaksOfCleanHeadersOnly) {
  const std::string script =
      "frame 0x10 01 02\n"
      "header 0x11\n"
      "bytes 55 AA\n"                     // header-less bytes: no break, no cut
      "frame 0x12 03 sync=0x54\n"         // a broken sync field: the decoder may not restart there
      "frame 0x13 04 glitch=14.5:3000\n"  // a glitch in the sync field
      "frame 0x14 05\n";
  const std::vector<host::Transition> line = render(script);
  const std::vector<int64_t> starts = itemStarts(script);
  const std::vector<Window> windows = cut(line, 1);
  expectWhole(windows, line);
  // Window 0 holds the capture's start and the first frame; then one
  // window per clean header.
  EXPECT_EQ(cutTimes(windows), (std::vector<int64_t>{starts[1], starts[5]}));
}

TEST(WindowCutter, PutsTheGivenNumberOfFramesInAWindow) {
  std::string script;
  for (int i = 0; i < 10; ++i)
    script += "frame 0x" + std::to_string(10 + i) + " 01\n";
  const std::vector<host::Transition> line = render(script);
  const std::vector<int64_t> starts = itemStarts(script);
  EXPECT_EQ(cutTimes(cut(line, 3)), (std::vector<int64_t>{starts[3], starts[6], starts[9]}));
  EXPECT_EQ(cut(line, 0).size(), 1u);  // one pass
}

TEST(WindowCutter, AWakeUpPulseLongerThanEightBreaksKeepsTheNextHeaderInItsWindow) {
  // The decoder hands a pending pulse on only when a later one is at least
  // an eighth of it: after 20 ms of dominant line, a 677 us break is not.
  const std::string script =
      "frame 0x10 01\n"
      "dominant 20ms\nidle 5ms\n"
      "frame 0x11 02\n"
      "frame 0x12 03\n"
      "dominant 1ms\nidle 5ms\n"
      "frame 0x13 04\n";
  const std::vector<host::Transition> line = render(script);
  const std::vector<int64_t> starts = itemStarts(script);
  const std::vector<Window> windows = cut(line, 1);
  expectWhole(windows, line);
  EXPECT_EQ(cutTimes(windows), (std::vector<int64_t>{starts[4], starts[7]}));
}

TEST(WindowCutter, ACaptureThatStartsDominantOrMidFrameKeepsItsStartInWindowZero) {
  std::vector<host::Transition> line =
      render("frame 0x10 01 02 03\nframe 0x11 04\nframe 0x12 05\n");
  // Start in the middle of the first frame's break, dominant.
  const int64_t start = line[1].time + 1000;
  std::vector<host::Transition> late = {{start, 0}};
  for (const host::Transition& t : line)
    if (t.time > start) late.push_back(t);
  const std::vector<Window> windows = cut(late, 1);
  expectWhole(windows, late);
  EXPECT_EQ(windows[0].transitions.front().time, start);
  EXPECT_EQ(windows.size(), 2u);  // the second frame starts the first later window
}

TEST(WindowCutter, ACaptureThatEndsInsideAFrameEndsInItsLastWindow) {
  std::vector<host::Transition> line = render("frame 0x10 01\nframe 0x11 02 03 04 05\n");
  line.resize(line.size() - 6);  // the last bytes never came
  const std::vector<Window> windows = cut(line, 1);
  expectWhole(windows, line);
  EXPECT_EQ(windows.size(), 2u);
}

TEST(WindowCutter, ABusThatNeverGoesIdleIsCutAtTheBound) {
  // Characters back to back, never a break: the window grows to the bound
  // and is then cut at its last falling edge, marked as forced.
  std::string script = "bytes";
  for (int i = 0; i < 200; ++i)
    script += " 5A";
  const std::vector<host::Transition> line = render(script + "\n");
  const std::vector<Window> windows = cut(line, 1, 100);
  expectWhole(windows, line);
  ASSERT_GT(windows.size(), 5u);
  for (size_t i = 1; i < windows.size(); ++i) {
    EXPECT_TRUE(windows[i].forced);
    EXPECT_LE(windows[i - 1].transitions.size(), 101u);
    EXPECT_EQ(windows[i].transitions.front().level, 0);
  }
}

}  // namespace
}  // namespace lindec::session
