// The frames the monitor takes from decoded windows, through the plug-in
// module as the command loads it: the same frames as decode's frame view,
// named and valued, whatever the window size.
#include "monitor/window_frames.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "capture/capture.h"
#include "cli/jitter_default.h"
#include "host/plugin_loader.h"
#include "monitor/monitor_model.h"

namespace lindec::monitor {
namespace {

const std::string kExamples = std::string(LINDEC_SOURCE_DIR) + "/examples/";

// What one engine run delivered, with the batches joined so that runs with different window sizes
// can be compared frame by frame.
struct Fed {
  std::vector<SeenFrame> frames;
  std::optional<BusFigures> figures;  // the last batch's
};

// Runs the whole example capture through the plug-in and the window engine, then drains the queue.
// The checks in here are EXPECTs, which a function returning a value may use. A failed load is
// therefore reported but does not stop the run.
Fed feedExample(uint64_t framesPerWindow) {
  Fed fed;
  host::PluginLoader plugin;
  std::string error;
  EXPECT_TRUE(plugin.load(LINDEC_PLUGIN_PATH, &error)) << error;
  capture::Capture capture;
  EXPECT_TRUE(capture::readCapture(kExamples + "body_cluster.vcd", {}, &capture, &error)) << error;
  // Nothing polls the queue until the engine has returned, so it has to hold the frames of the
  // entire capture.
  FrameQueue queue(SIZE_MAX);
  analysis::AnalysisSetup setup;
  setup.samplePeriodNs = capture.samplePeriodNs;
  setup.layer2 = true;
  // The setup is moved from here, so its fields must be filled in before this line.
  WindowFrames frames(0, queue, std::move(setup));
  session::EngineOptions engine;
  engine.recipe.entry = plugin.entry();
  engine.recipe.options = {
      {"<ldf>", kExamples + "body_cluster.ldf"},
      {"<jitterSyncFieldDiv>",
       std::to_string(cli::jitterDivisorForSamplePeriod(capture.samplePeriodNs))}};
  engine.cutter.framesPerWindow = framesPerWindow;
  engine.threads = 2;
  bool fedOnce = false;
  const session::EngineResult result = session::runWindowEngine(
      engine,
      [&](std::vector<host::Transition>* block) {
        // The engine asks for blocks until it is told there are no more. The first call hands over
        // the whole capture, the second ends the input.
        if (fedOnce) return false;
        *block = capture.transitions;
        fedOnce = true;
        return true;
      },
      frames);
  EXPECT_TRUE(result.passed) << result.error;
  std::vector<FeedBatch> batches;
  // The engine has finished, so what it produced is already queued and a wait of zero is enough.
  queue.poll(&batches, std::chrono::milliseconds(0));
  for (FeedBatch& batch : batches) {
    for (SeenFrame& frame : batch.frames)
      fed.frames.push_back(std::move(frame));
    // Batches may come without figures. Those leave the earlier ones in place, so the last figures
    // given are the ones that remain.
    if (batch.figures) fed.figures = batch.figures;
  }
  return fed;
}

// Identifier and name of each line of decode's frame view of the example.
std::vector<std::pair<std::string, std::string>> frameViewLines() {
  std::ifstream in(kExamples + "body_cluster.frames.expected.txt");
  std::vector<std::pair<std::string, std::string>> lines;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string time, id, name;
    words >> time >> id;
    // "(no header)" is two words; the name column starts after the id.
    name = line.substr(line.find(id, time.size()) + id.size());
    // Skips the padding between the columns, so that the name starts at position 0 for the tests
    // below.
    name = name.substr(name.find_first_not_of(' '));
    // Searching backwards from position 0 matches only a prefix. A line without a header gets an
    // empty name, any other the word up to the next space.
    name = name.rfind("(no header)", 0) == 0 ? "" : name.substr(0, name.find(' '));
    // The view prints a dash for a frame without a name, where SeenFrame holds an empty string.
    // Both are brought to the empty form.
    lines.emplace_back(id, name == "-" ? "" : name);
  }
  return lines;
}

// Writes a frame's row as the view's identifier column does, for example 0x3C for row 60. The
// headerless row is no identifier and has to be caught before the number is formatted.
std::string idOf(const SeenFrame& frame) {
  char text[8];
  if (frame.row == kHeaderlessRow) return "--";
  std::snprintf(text, sizeof text, (frame.flags & PidError) ? "?%02X" : "0x%02X", frame.row);
  return text;
}

TEST(WindowFrames, GivesTheFramesOfTheFrameViewNamedAndValued) {
  const Fed fed = feedExample(512);
  const auto expected = frameViewLines();
  // The loop indexes both lists with the same k, so a difference in length must end the test here.
  ASSERT_EQ(fed.frames.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    const SeenFrame& frame = fed.frames[k];
    // A parity error shows the identifier byte as received; the row is
    // its six bits.
    if (frame.flags & PidError) {
      EXPECT_EQ(expected[k].first[0], '?') << "frame " << k;
    } else {
      EXPECT_EQ(idOf(frame), expected[k].first) << "frame " << k;
    }
    EXPECT_EQ(frame.name, expected[k].second) << "frame " << k;
  }
  const SeenFrame& command = fed.frames.front();
  ASSERT_EQ(command.signals.size(), 4u);
  EXPECT_EQ(command.signals[0].name, "LockRequest");
  EXPECT_EQ(command.signals[0].value, "lock");
  EXPECT_EQ(command.signals[2].value, "40 %");
  EXPECT_EQ(command.data, (std::vector<uint8_t>{0x05, 0x50, 0xC8, 0x00}));
  // The go-to-sleep command, the four-second sleep and the wake-up pulse.
  ASSERT_TRUE(fed.figures);
  EXPECT_EQ(fed.figures->goToSleeps, 1u);
  EXPECT_EQ(fed.figures->sleeps, 1u);
  EXPECT_EQ(fed.figures->wakeUps, 1u);
  EXPECT_GT(fed.figures->load, 0.0);
}

TEST(WindowFrames, SmallWindowsGiveTheSameFrames) {
  const Fed whole = feedExample(512);
  // With two frames to a window instead of 512, the capture is cut in many more places, and a
  // frame lost, doubled or changed at a cut would show below.
  const Fed small = feedExample(2);
  ASSERT_EQ(small.frames.size(), whole.frames.size());
  for (size_t k = 0; k < whole.frames.size(); ++k) {
    const SeenFrame& a = whole.frames[k];
    const SeenFrame& b = small.frames[k];
    EXPECT_EQ(a.start, b.start) << k;
    EXPECT_EQ(a.row, b.row) << k;
    EXPECT_EQ(a.flags, b.flags) << k;
    EXPECT_EQ(a.name, b.name) << k;
    EXPECT_EQ(a.data, b.data) << k;
    ASSERT_EQ(a.signals.size(), b.signals.size()) << k;
    for (size_t s = 0; s < a.signals.size(); ++s)
      EXPECT_EQ(a.signals[s].value, b.signals[s].value) << k;
  }
  ASSERT_TRUE(small.figures);
  EXPECT_EQ(small.figures->sleeps, whole.figures->sleeps);
  // The load is a floating-point result, so it is compared to within a few units in the last place
  // and not bit for bit.
  EXPECT_DOUBLE_EQ(small.figures->load, whole.figures->load);
}

}  // namespace
}  // namespace lindec::monitor
