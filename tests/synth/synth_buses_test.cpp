// `lindec synth --bus-script`: several buses in one capture, each read back
// alone as its own script rendered alone, in every format.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "cli/synth_command.h"
#include "synth/frame_script.h"
#include "synth/script_renderer.h"
#include "tests/synth/temp_files.h"
#include "tests/synth/transition_checks.h"

namespace lindec::cli {
namespace {

using synth::test::edges;

constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;

using synth::test::tempPath;
using synth::test::writeTemp;

// Runs the command in process with `input` as its standard input. What the command prints to its
// output stream is dropped, and `err` is overwritten on each call, on success as well.
int synth(const std::vector<std::string>& args, std::string* err, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream errText;
  const int code = runSynth(args, in, out, errText);
  *err = errText.str();
  return code;
}

// Every edge on a 1 µs grid (the lead at --baud 10000 too), so that a 1 MHz
// session loses none; lengths
// differ, so the shorter buses idle to the longest one's end.
const char* const kScripts[] = {
    "baud 10000\nframe 0x10 01 02\nidle 3.5\nframe 0x3C 55\n",
    "baud 20000\nframe 0x22 aa bb cc dd\n",
    "baud 12500\nheader 0x3C\nidle 2\nframe 0x01 00 parity=bad\nframe 0x02 ff ee\n",
    "baud 5000\nframe 0x30 12\n",
};

// The reference a bus is compared with: one script, parsed and rendered without the command. A
// failure is recorded by EXPECT and does not stop the caller, which then goes on with whatever
// `rendered` holds.
synth::RenderedScript renderAlone(const std::string& text, synth::RenderOptions options) {
  synth::FrameScript script;
  synth::RenderedScript rendered;
  std::string error;
  EXPECT_TRUE(synth::parseFrameScript(text, "t.lin", &script, &error)) << error;
  EXPECT_TRUE(synth::renderScript(script, options, &rendered, &error)) << error;
  return rendered;
}

// `line` as a reader gives it from a capture that goes on to `end`: its
// end mark (a repeated level) moved there.
std::vector<host::Transition> lastingTo(std::vector<host::Transition> line, int64_t end) {
  // The size check keeps the look at the last but one element in range. For example {0,1} {500,0}
  // {900,0} with `end` 1200 loses its mark at 900 and gets {1200,0} instead.
  if (line.size() >= 2 && line.back().level == line[line.size() - 2].level) line.pop_back();
  // Strictly later, so a line whose last real edge falls on `end` does not get a second entry at
  // the same time.
  if (end > line.back().time) line.push_back({end, line.back().level});
  return line;
}

TEST(SynthBuses, EachBusReadsBackAsItsScriptRenderedAlone) {
  // Bus k takes kScripts[k], so `buses` must not exceed the number of scripts there.
  const struct {
    size_t buses;
    size_t random;  // frames after each bus's script
  } layouts[] = {{2, 0}, {4, 0}, {2, 3}};
  for (const auto& layout : layouts) {
    for (const char* extension : {".vcd", ".csv", ".sr"}) {
      SCOPED_TRACE(std::to_string(layout.buses) + " buses, random " +
                   std::to_string(layout.random) + ", " + extension);
      const std::string out = tempPath(std::string("buses") + extension);
      // The rate given here holds for the opening idle; each script then sets its own with a baud
      // line.
      std::vector<std::string> args = {"-o", out, "--seed", "40", "--baud", "10000"};
      if (layout.random > 0) args.insert(args.end(), {"--random", std::to_string(layout.random)});
      std::vector<synth::RenderedScript> alone;
      int64_t end = 0;
      for (size_t k = 0; k < layout.buses; ++k) {
        const std::string name = "bus" + std::to_string(k + 1);
        args.push_back("--bus-script");
        args.push_back(name + "=" + writeTemp(name + ".lin", kScripts[k]));
        synth::RenderOptions options;
        options.baud = 10000;
        options.randomFrames = layout.random;
        // The command gets the one seed 40 while the reference for bus k uses 40 + k, so with two
        // buses the random frames match only if they are drawn with seeds 40 and 41.
        options.seed = 40 + k;
        alone.push_back(renderAlone(kScripts[k], options));
        // The end of the longest bus. It has to be known over all buses before the first
        // comparison, since each shorter bus is expected to last until then.
        end = std::max(end, alone.back().transitions.back().time);
      }
      std::string err;
      ASSERT_EQ(synth(args, &err), kExitOk) << err;
      for (size_t k = 0; k < layout.buses; ++k) {
        capture::ReadOptions options;
        options.channel = "bus" + std::to_string(k + 1);
        capture::Capture bus;
        std::string error;
        ASSERT_TRUE(capture::readCapture(out, options, &bus, &error)) << error;
        EXPECT_EQ(edges(bus.transitions), edges(lastingTo(alone[k].transitions, end)))
            << options.channel;
        // A .sr file is also read by bit number: "bus1" and "0" must give the same edges, which
        // ties the order of the --bus-script options to the bits.
        if (std::string(extension) == ".sr") {
          // Bus k is bit k.
          options.channel = std::to_string(k);
          capture::Capture byBit;
          ASSERT_TRUE(capture::readCapture(out, options, &byBit, &error)) << error;
          EXPECT_EQ(edges(byBit.transitions), edges(bus.transitions));
        }
      }
    }
  }
}

TEST(SynthBuses, BadBusScriptsAreUsageErrors) {
  const std::string ok = writeTemp("ok.lin", kScripts[0]);
  // Only the path is made and no file is written to it, so reading it as bus b's script has to
  // fail.
  const std::string missing = tempPath("missing.lin");
  const std::string out = tempPath("out.vcd");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--bus-script", "=" + ok},
       "lindec synth: --bus-script '=" + ok + "': the channel name is empty"},
      {{"--bus-script", ok}, "give CHANNEL=SCRIPT"},
      {{"--bus-script", "a=" + ok, "--bus-script", "a=" + ok}, "the channel 'a' is named twice"},
      {{"--bus-script", "a=-", "--bus-script", "b=-"}, "standard input can feed one bus only"},
      {{ok, "--bus-script", "a=" + ok}, "give SCRIPT or --bus-script, not both"},
      {{"--bus-script", "a=" + ok, "--bus-script", "b=" + missing},
       "lindec: bus 'b': cannot read the script '" + missing + "'"},
      {{"--bus-script", "a b=" + ok}, "channel name 'a b'"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", out});
    SCOPED_TRACE(testing::PrintToString(args));
    std::remove(out.c_str());
    std::string err;
    EXPECT_EQ(synth(args, &err), kExitUsage);
    // The messages are looked for anywhere in the error text, as some cases give just the part of
    // it that tells them apart.
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST(SynthBuses, OneBusOnStandardInput) {
  const std::string out = tempPath("out.csv");
  std::string err;
  // rx reads kScripts[0] from standard input, passed as the last argument of synth(), while tx
  // reads its script from a file.
  ASSERT_EQ(synth({"--bus-script", "rx=-", "--bus-script", "tx=" + writeTemp("tx.lin", kScripts[1]),
                   "-o", out},
                  &err, kScripts[0]),
            kExitOk)
      << err;
  // No --baud is given to the command, so the references use default options too; another rate
  // here would change the length of the opening idle and shift the edges.
  const synth::RenderedScript rx = renderAlone(kScripts[0], {});
  const synth::RenderedScript tx = renderAlone(kScripts[1], {});
  const int64_t end = std::max(rx.transitions.back().time, tx.transitions.back().time);
  capture::ReadOptions options;
  options.channel = "rx";
  capture::Capture bus;
  std::string error;
  ASSERT_TRUE(capture::readCapture(out, options, &bus, &error)) << error;
  EXPECT_EQ(edges(bus.transitions), edges(lastingTo(rx.transitions, end)));
}

}  // namespace
}  // namespace lindec::cli
