// A stream longer than the plug-in's interface could count in one pass:
// more than 2^31 transitions, generated as they are read, through windows
// whose memory does not grow.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "lindec/proto_host.h"
#include "lindec/records.h"
#include "session/window_engine.h"
#include "synth/frame_script.h"
#include "synth/script_renderer.h"

namespace lindec::session {
namespace {

// Counts the records of every window, and nothing else.
class Counter final : public WindowConsumer {
 public:
  void format(const DecodedWindow& window, std::string*) override {
    if (const host::LayerResult* fields = window.pass->layer(1)) layer1 += fields->count();
  }
  bool take(const DecodedWindow&, std::string&) override { return true; }
  std::atomic<int64_t> layer1 = 0;
};

TEST(LongStream, MoreThanTwoToThe31TransitionsGiveEveryRecord) {
  // One frame of 0x55 bytes, rich in edges, repeated back to back.
  synth::FrameScript script;
  std::string error;
  ASSERT_TRUE(
      synth::parseFrameScript("frame 0x10 55 55 55 55 55 55 55 55\n", "long.lin", &script, &error))
      << error;
  synth::RenderedScript rendered;
  ASSERT_TRUE(synth::renderScript(script, {}, &rendered, &error)) << error;
  std::vector<host::Transition> frame = rendered.transitions;
  const int64_t period = frame.back().time;
  frame.pop_back();  // the last sample: the next frame's idle continues it
  // Each frame gives a break, a sync field, the identifier, 8 bytes and the checksum.
  constexpr int64_t kFieldsPerFrame = 12;
  const uint64_t frames = ((uint64_t{1} << 31) / frame.size()) + 1000;
  ASSERT_GT(frames * frame.size(), uint64_t{1} << 31);

  uint64_t next = 0;
  auto read = [&](std::vector<host::Transition>* block) {
    if (next >= frames) {
      if (next == frames) block->push_back({static_cast<int64_t>(frames) * period, 1});
      return next++ == frames;
    }
    for (int k = 0; k < 4096 && next < frames; ++k, ++next) {
      const int64_t offset = static_cast<int64_t>(next) * period;
      for (const host::Transition& t : frame)
        block->push_back({t.time + offset, t.level});
    }
    return true;
  };
  EngineOptions options;
  options.recipe.entry = &PROTO_Interface;
  options.cutter.framesPerWindow = 512;
  options.threads = std::max(2u, std::thread::hardware_concurrency());
  options.ahead = options.threads + 2;
  Counter counter;
  const EngineResult result = runWindowEngine(options, read, counter);
  ASSERT_TRUE(result.passed) << result.error;
  EXPECT_EQ(counter.layer1.load(), static_cast<int64_t>(frames) * kFieldsPerFrame);
  EXPECT_EQ(result.totals[1], static_cast<int64_t>(frames) * kFieldsPerFrame);
  EXPECT_EQ(result.forcedCuts, 0u);
}

}  // namespace
}  // namespace lindec::session
