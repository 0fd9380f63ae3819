#include "cli/synth_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "synth/frame_script.h"
#include "synth/script_renderer.h"
#include "tests/synth/transition_checks.h"

namespace lindec::cli {
namespace {

using synth::test::edges;

constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;

struct SynthRun {
  int code;
  std::string out;
  std::string err;
};

SynthRun synth(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int code = runSynth(args, in, out, err);
  return {code, out.str(), err.str()};
}

// A path in the test temp directory, unique to the running test.
std::string tempPath(const std::string& leaf) {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  return testing::TempDir() + "lindec_synth_" + info->test_suite_name() + "_" + info->name() + "_" +
         leaf;
}

std::string writeTemp(const std::string& leaf, const std::string& text) {
  const std::string path = tempPath(leaf);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Words standing for paths the test makes up.
constexpr const char* kOut = "OUT.vcd";
constexpr const char* kScript = "SCRIPT";

std::vector<std::string> substitute(std::vector<std::string> args, const std::string& out,
                                    const std::string& script) {
  for (std::string& arg : args) {
    if (arg == kOut) arg = out;
    if (arg == kScript) arg = script;
  }
  return args;
}

struct UsageCase {
  std::vector<std::string> args;
  const char* message;  // after "lindec synth: "
};

TEST(SynthCommand, RejectsBadCommandLinesWithoutWriting) {
  const UsageCase cases[] = {
      {{kScript, "-o", kOut, "--bogus"}, "unknown option '--bogus'"},
      {{kScript}, "no output file"},
      {{kScript, "-o"}, "option '-o' needs a value"},
      {{kScript, "-o", kOut, "--output", kOut}, "give -o or --output, not both"},
      {{kScript, "-o", "out.txt"}, "cannot tell the format of 'out.txt': use .vcd, .csv or .sr"},
      {{kScript, "-o", kOut, "--baud", "50"}, "--baud 50: give a rate from 100 to 1000000"},
      {{kScript, "-o", kOut, "--baud", "fast"}, "--baud fast: give a rate"},
      {{kScript, "-o", kOut, "--baud", "9600", "--baud=19200"},
       "option '--baud=19200' is given more than once"},
      {{kScript, "-o", kOut, "--samplerate", "0"}, "--samplerate 0: give up to 1 GHz"},
      {{kScript, "-o", kOut, "--samplerate", "2GHz"}, "--samplerate 2GHz"},
      {{"-o", kOut, "--random", "-3"}, "--random -3: give a count from 0 to"},
      {{"-o", kOut, "--random", "20000000"}, "--random 20000000"},
      {{"-o", kOut, "--random", "5", "--seed", "x"}, "--seed x: give a whole number"},
      {{kScript, "other.lin", "-o", kOut}, "one script at most"},
      {{"-o", kOut}, "no script: name one, '-' for standard input, or give --random N"},
      {{kScript, "-o", kOut, "--ldf", "body.ldf"}, "--ldf is not available yet"},
  };
  const std::string script = writeTemp("ok.lin", "frame 0x10 01\n");
  const std::string out = tempPath("out.vcd");
  for (const UsageCase& c : cases) {
    const std::vector<std::string> args = substitute(c.args, out, script);
    SCOPED_TRACE(testing::PrintToString(args));
    std::remove(out.c_str());
    const SynthRun run = synth(args);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_NE(run.err.find(std::string("lindec synth: ") + c.message), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("usage: lindec synth"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

struct InputCase {
  std::vector<std::string> args;
  std::string input;
  std::string message;  // after "lindec: "
};

TEST(SynthCommand, ReportsScriptsAndOutputsItCannotUse) {
  const std::string missing = tempPath("missing.lin");
  const std::string bad = writeTemp("bad.lin", "frame 0x10 01\n\nframe 0x10 01 parity=maybe\n");
  const std::string out = tempPath("out.vcd");
  const InputCase cases[] = {
      {{missing, "-o", out}, "", "cannot read the script '" + missing + "'"},
      {{testing::TempDir(), "-o", out}, "", "cannot read the script '" + testing::TempDir() + "'"},
      {{bad, "-o", out}, "", bad + ":3: unknown fault 'parity=maybe'"},
      {{"-", "-o", out}, "idle 1\nfrmae 0x10 01\n", "<stdin>:2: unknown keyword 'frmae'"},
      {{"-", "-o", out}, "frame 0x10 01 glitch=100:10\n", "<stdin>:1: the glitch at 100 bits"},
      {{"--random", "1", "-o", "/nonexistent-dir/out.vcd"}, "", "/nonexistent-dir/out.vcd"},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const SynthRun run = synth(c.args, c.input);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.err.rfind("lindec: " + c.message, 0), 0u) << run.err;
  }
}

struct WriteCase {
  const char* name;
  std::vector<std::string> args;  // kOut is replaced by a path with `extension`
  const char* extension;
  bool scriptOnStdin;
  bool withScript;
  synth::RenderOptions expected;
  uint64_t samplerateHz;  // expected of a .sr file
};

synth::RenderOptions withRandom(double baud, size_t count, uint64_t seed) {
  synth::RenderOptions o;
  o.baud = baud;
  o.randomFrames = count;
  o.seed = seed;
  return o;
}

// What the command writes reads back as what the renderer renders. The
// sigrok case keeps every edge on its 500 ns sample grid (10000 baud, whole
// and half bits), so sampling loses nothing.
TEST(SynthCommand, WritesWhatTheRendererRenders) {
  const std::string scriptText =
      "frame 0x10 01 02 parity=bad\nidle 3.5\nheader 0x3C\nbytes 55 stop=dominant@0\n";
  const std::string scriptPath = writeTemp("traffic.lin", scriptText);
  const WriteCase cases[] = {
      {"script to vcd", {kScript, "-o", kOut}, ".vcd", false, true, {}, 0},
      {"stdin to csv", {"-", "--output", kOut}, ".csv", true, true, {}, 0},
      {"random frames only, to vcd",
       {"-o", kOut, "--random", "20", "--seed", "9"},
       ".VCD",
       false,
       false,
       withRandom(synth::kDefaultBaud, 20, 9),
       0},
      {"script and random frames to sr",
       {kScript, "-o", kOut, "--baud", "10000", "--samplerate", "2MHz", "--random=3"},
       ".sr",
       false,
       true,
       withRandom(10'000, 3, synth::kDefaultSeed),
       2'000'000},
      {"sr at the default samplerate",
       {kScript, "-o", kOut, "--baud", "10000"},
       ".sr",
       false,
       true,
       withRandom(10'000, 0, synth::kDefaultSeed),
       1'000'000},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = tempPath(std::string("out") + c.extension);
    const SynthRun run =
        synth(substitute(c.args, out, scriptPath), c.scriptOnStdin ? scriptText : "");
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.err, "");

    synth::FrameScript script;
    synth::RenderedScript expected;
    std::string error;
    ASSERT_TRUE(synth::parseFrameScript(c.withScript ? scriptText : "", "t.lin", &script, &error));
    ASSERT_TRUE(synth::renderScript(script, c.expected, &expected, &error)) << error;

    capture::Capture written;
    ASSERT_TRUE(capture::readCapture(out, {}, &written, &error)) << error;
    EXPECT_EQ(edges(written.transitions), edges(expected.transitions));
    if (c.samplerateHz != 0) {
      EXPECT_EQ(written.samplerateHz, c.samplerateHz);
    }
  }
}

TEST(SynthCommand, HelpGoesToStandardOutput) {
  for (const auto& args : {std::vector<std::string>{"--help"}, {"-o", "x.txt", "-h"}}) {
    const SynthRun run = synth(args);
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_EQ(run.out.rfind("usage: lindec synth", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
}  // namespace lindec::cli
