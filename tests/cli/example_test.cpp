// The bundled example capture is what its frame script renders, so the two
// never drift apart (`make example` writes the capture again).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "capture/capture.h"
#include "synth/frame_script.h"
#include "synth/script_renderer.h"
#include "tests/cli/run_lindec.h"

namespace lindec::cli {
namespace {

TEST(BundledExample, CaptureMatchesItsScript) {
  const std::string dir = LINDEC_SOURCE_DIR "/examples/";
  std::ifstream scriptFile(dir + "body_cluster.lin");
  std::stringstream text;
  text << scriptFile.rdbuf();
  synth::FrameScript script;
  std::string error;
  ASSERT_TRUE(synth::parseFrameScript(text.str(), "body_cluster.lin", &script, &error)) << error;
  synth::RenderedScript rendered;
  ASSERT_TRUE(synth::renderScript(script, {}, &rendered, &error)) << error;

  capture::Capture capture;
  ASSERT_TRUE(capture::readCapture(dir + "body_cluster.vcd", {}, &capture, &error)) << error;
  ASSERT_EQ(capture.transitions.size(), rendered.transitions.size());
  for (size_t i = 0; i < rendered.transitions.size(); ++i) {
    ASSERT_EQ(capture.transitions[i].time, rendered.transitions[i].time) << "transition " << i;
    ASSERT_EQ(capture.transitions[i].level, rendered.transitions[i].level) << "transition " << i;
  }
}

}  // namespace
}  // namespace lindec::cli

namespace lindec::cli {
namespace {

// What `make run` prints (the frame view), and every record of the three
// layers, against the reviewed outputs kept beside the example (`make
// example` writes them again after a change).
TEST(BundledExample, DecodesToTheReviewedOutputs) {
  const std::string dir = LINDEC_SOURCE_DIR "/examples/";
  const std::pair<const char*, const char*> views[] = {
      {"frames", "body_cluster.frames.expected.txt"},
      {"records", "body_cluster.expected.txt"},
  };
  for (const auto& [view, expected] : views) {
    SCOPED_TRACE(view);
    CommandResult result =
        runLindec({"decode", dir + "body_cluster.vcd", "--ldf", dir + "body_cluster.ldf", "--view",
                   view, "--color", "never"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, readWhole(dir + expected));
  }
}

}  // namespace
}  // namespace lindec::cli
