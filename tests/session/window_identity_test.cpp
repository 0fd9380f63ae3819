// The stream's promise: the records are the same at any window size and on
// any number of threads as in one pass over the whole capture. Random
// traffic with node configuration, transport messages, event-triggered
// slots, header-less bytes, spikes and baud changes, and the bundled
// example, decoded at several window sizes and compared record by record.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "cli/jitter_default.h"
#include "synth/script_renderer.h"
#include "tests/helpers/scratch_dir.h"
#include "tests/property/random_traffic.h"
#include "tests/property/traffic_checker.h"
#include "tests/session/window_dump.h"

namespace lindec::session {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

constexpr uint64_t kSeeds = 200;
constexpr uint8_t kMasterRequest = 0x3C;
constexpr uint8_t kSlaveResponse = 0x3D;

// A node-configuration request and, mostly, its response: services that
// change assignments (assign NAD, conditional change NAD, assign frame
// identifier range) and one that does not (read by identifier).
void addConfiguration(std::mt19937_64& rng, synth::FrameScript* script) {
  static const uint8_t kServices[] = {0xB0, 0xB3, 0xB7, 0xB2};
  const uint8_t sid = kServices[rng() % 4];
  const uint8_t nad = rng() % 3 == 0 ? 0x7F : static_cast<uint8_t>(1 + rng() % 4);
  synth::FrameItem request;
  request.id = kMasterRequest;
  request.model = synth::ChecksumModel::Classic;
  request.data = {nad,  sid == 0xB2 ? uint8_t{0x06} : uint8_t{0x06}, sid, 0xFF, 0x7F, 0xFF,
                  0xFF, static_cast<uint8_t>(1 + rng() % 0x7D)};
  synth::FrameItem response;
  response.id = kSlaveResponse;
  response.model = synth::ChecksumModel::Classic;
  response.data = {nad, 0x01, static_cast<uint8_t>(sid + 0x40), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  auto at = script->items.begin() + static_cast<std::ptrdiff_t>(rng() % (script->items.size() + 1));
  at = script->items.insert(at, synth::ScriptItem{0, request}) + 1;
  if (rng() % 5 != 0) {
    // Now and then another frame comes between the request and its response.
    if (rng() % 3 == 0 && at != script->items.end()) ++at;
    script->items.insert(at, synth::ScriptItem{0, response});
  }
}

struct Case {
  std::vector<host::Transition> transitions;
  Options options;
};

Case drawCase(uint64_t seed, const std::string& ldfPath) {
  property::TrafficCase traffic = property::drawTrafficCase(seed);
  std::mt19937_64 rng(seed * 7919);
  const int exchanges = static_cast<int>(rng() % 4);
  for (int i = 0; i < exchanges; ++i)
    addConfiguration(rng, &traffic.script);
  std::ofstream(ldfPath) << traffic.ldf;
  synth::RenderOptions render;
  render.baud = traffic.baud;
  synth::RenderedScript rendered;
  std::string error;
  EXPECT_TRUE(synth::renderScript(traffic.script, render, &rendered, &error)) << error;
  Case out;
  out.transitions = property::sampledLine(rendered.transitions, traffic.samplerateHz);
  const int64_t samplePeriod =
      std::max<int64_t>(1, static_cast<int64_t>((2'000'000'000u / traffic.samplerateHz + 1) / 2));
  out.options = {
      {"<ldf>", ldfPath},
      {"<jitterSyncFieldDiv>", std::to_string(cli::jitterDivisorForSamplePeriod(samplePeriod))}};
  return out;
}

// Lines that differ first, for the failure message.
std::string firstDifference(const std::string& a, const std::string& b) {
  size_t line = 0, i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) {
    if (a[i] == '\n') ++line;
    ++i;
  }
  auto lineAt = [&](const std::string& s) {
    const size_t from = s.rfind('\n', i == 0 ? 0 : i - 1);
    const size_t begin = from == std::string::npos ? 0 : from + 1;
    return s.substr(begin, s.find('\n', begin) - begin);
  };
  return "line " + std::to_string(line + 1) + ":\n  one pass: " + lineAt(a) +
         "\n  windowed: " + lineAt(b);
}

void expectSameAtEveryWindowSize(const std::vector<host::Transition>& transitions,
                                 const Options& options, const std::string& what,
                                 bool* sawConfiguration = nullptr) {
  const DumpRun whole = dumpDecode(transitions, options, 0, 1);
  ASSERT_TRUE(whole.result.passed) << what << ": " << whole.result.error;
  if (sawConfiguration != nullptr && whole.dump.find(" g1 ") != std::string::npos)
    *sawConfiguration = true;
  for (uint64_t frames : {1, 2, 7}) {
    for (unsigned threads : {1u, 2u, 3u}) {
      const DumpRun windowed = dumpDecode(transitions, options, frames, threads);
      ASSERT_TRUE(windowed.result.passed) << what << ": " << windowed.result.error;
      if (windowed.dump != whole.dump) {
        ADD_FAILURE() << what << ", " << frames << " frame(s) per window, " << threads
                      << " thread(s): " << firstDifference(whole.dump, windowed.dump);
        return;
      }
    }
  }
}

// A live input closes windows at every restart point, at idle lines and
// with the border checked on the next window's first transitions alone;
// steps of stream time of a few bits and of some frames.
void expectSameWhenLive(const std::vector<host::Transition>& transitions, const Options& options,
                        const std::string& what, EngineResult* reached) {
  const DumpRun whole = dumpDecode(transitions, options, 0, 1);
  ASSERT_TRUE(whole.result.passed) << what << ": " << whole.result.error;
  for (int64_t step : {int64_t{200'000}, int64_t{7'000'000}}) {
    for (unsigned threads : {1u, 3u}) {
      const DumpRun live = dumpLiveDecode(transitions, options, 512, threads, step);
      ASSERT_TRUE(live.result.passed) << what << ": " << live.result.error;
      reached->idleWritten += live.result.idleWritten;
      reached->earlyWritten += live.result.earlyWritten;
      reached->merged += live.result.merged;
      if (live.dump != whole.dump) {
        ADD_FAILURE() << what << ", live in steps of " << step << " ns, " << threads
                      << " thread(s): " << firstDifference(whole.dump, live.dump);
        return;
      }
    }
  }
}

// The traffic with the line left idle for 30 ms before some of its falling
// edges: between frames, and between a header and its response or the
// bytes of one, which a live decode must not close early.
std::vector<host::Transition> withPauses(std::vector<host::Transition> transitions, uint64_t seed) {
  constexpr int64_t kPause = 30'000'000;
  std::mt19937_64 rng(seed);
  int64_t shift = 0;
  for (size_t i = 1; i < transitions.size(); ++i) {
    if (transitions[i].level == 0 && transitions[i - 1].level != 0 && rng() % 6 == 0)
      shift += kPause;
    transitions[i].time += shift;
  }
  return transitions;
}

TEST(WindowIdentity, RandomTrafficFollowedLiveDecodesAsInOnePass) {
  const test_helpers::ScratchDir dir;
  const std::string ldf = dir.file("cluster.ldf");
  EngineResult reached;
  for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
    const Case c = drawCase(seed, ldf);
    const std::string what = "seed " + std::to_string(seed);
    expectSameWhenLive(c.transitions, c.options, what, &reached);
    expectSameWhenLive(withPauses(c.transitions, seed), c.options, what + " with pauses", &reached);
    if (HasFailure()) return;
  }
  // Every way a live window goes out early, and the one where it waits
  // for the next, must have been taken.
  EXPECT_GT(reached.idleWritten, 0u);
  EXPECT_GT(reached.earlyWritten, 0u);
  EXPECT_GT(reached.merged, 0u);
}

TEST(WindowIdentity, RandomTrafficDecodesAlikeAtEveryWindowSize) {
  const test_helpers::ScratchDir dir;
  const std::string ldf = dir.file("cluster.ldf");
  bool sawConfiguration = false;
  for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
    const Case c = drawCase(seed, ldf);
    expectSameAtEveryWindowSize(c.transitions, c.options, "seed " + std::to_string(seed),
                                &sawConfiguration);
    if (HasFailure()) return;
  }
  // The seeds must reach a node-configuration change, or the carry of the
  // configuration generation goes untested.
  EXPECT_TRUE(sawConfiguration);
}

TEST(WindowIdentity, TheBundledExampleDecodesAlikeAtEveryWindowSize) {
  capture::Capture capture;
  std::string error;
  ASSERT_TRUE(
      capture::readCapture(LINDEC_SOURCE_DIR "/examples/body_cluster.vcd", {}, &capture, &error))
      << error;
  const Options options = {{"<ldf>", LINDEC_SOURCE_DIR "/examples/body_cluster.ldf"}};
  expectSameAtEveryWindowSize(capture.transitions, options, "the example");
  EngineResult reached;
  expectSameWhenLive(capture.transitions, options, "the example", &reached);
}

}  // namespace
}  // namespace lindec::session
