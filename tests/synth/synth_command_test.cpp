/*
 * Runs the synth command in process through runSynth and judges it by its exit code, its messages
 * and the capture it writes. Captures are read back and compared, edge by edge, with a direct
 * parseFrameScript and renderScript of the same script. The LDF tests write a small cluster to a
 * temporary file, then check which checksum model a frame takes and, through a decode pass, which
 * random frames are drawn. Cases share output paths, so a test that expects no file removes the
 * old one before each run.
 */
#include "cli/synth_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "lindec/records.h"
#include "synth/frame_script.h"
#include "synth/script_renderer.h"
#include "tests/frame/decode_pass_fixture.h"
#include "tests/helpers/ldf_text.h"
#include "tests/synth/temp_files.h"
#include "tests/synth/transition_checks.h"

namespace lindec::cli {
namespace {

using synth::test::edges;

constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;
// For an LDF that can be read but not loaded. A missing LDF, a directory, or an LDF without frames
// to draw from gives kExitUsage instead.
constexpr int kExitLoadFailed = 3;

struct SynthRun {
  int code;
  std::string out;
  std::string err;
};

// Each call gets fresh streams, so `out` and `err` hold the text of this run alone. The input is
// empty unless given, which a script of "-" would read as an empty script.
SynthRun synth(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int code = runSynth(args, in, out, err);
  return {code, out.str(), err.str()};
}

using synth::test::tempPath;
using synth::test::writeTemp;

// Words standing for paths the test makes up.
constexpr const char* kOut = "OUT.vcd";
constexpr const char* kScript = "SCRIPT";

// Replaces whole arguments only: "OUT.vcd" becomes the path, but "--output=OUT.vcd" would stay as
// it is. This lets the case tables be written before the temporary paths are known.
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
      {{kScript, "-o", kOut, "--ldf="}, "--ldf needs a file"},
      {{kScript, "-o", kOut, "--composite-config", "Economy"},
       "--composite-config applies to an LDF: give --ldf FILE"},
  };
  const std::string script = writeTemp("ok.lin", "frame 0x10 01\n");
  const std::string out = tempPath("out.vcd");
  for (const UsageCase& c : cases) {
    const std::vector<std::string> args = substitute(c.args, out, script);
    SCOPED_TRACE(testing::PrintToString(args));
    // A file left by an earlier run would make the check for no output fail, so it goes first.
    std::remove(out.c_str());
    const SynthRun run = synth(args);
    EXPECT_EQ(run.code, kExitUsage);
    // The expected text may stop early, as in "--baud fast: give a rate", so it is searched for
    // and not compared in full.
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
  // In the glitch case the frame's break starts at 2 bits and the capture ends at 58, so a glitch
  // 100 bits after the break lies past the end. It parses and is refused by the renderer, yet
  // still reported with its line.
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
    // rfind with position 0 matches at the start only, so the message has to be the first thing on
    // stderr, with nothing logged before it.
    EXPECT_EQ(run.err.rfind("lindec: " + c.message, 0), 0u) << run.err;
  }
}

// One accepted command line and the render options it should amount to. `scriptOnStdin` feeds the
// script as input; `withScript` says whether the reference contains the script at all, and is
// false when only random frames are asked for.
struct WriteCase {
  const char* name;
  std::vector<std::string> args;  // kOut is replaced by a path with `extension`
  const char* extension;
  bool scriptOnStdin;
  bool withScript;
  synth::RenderOptions expected;
  // 0 means the rate is not checked, as for the .vcd and .csv cases.
  uint64_t samplerateHz;  // expected of a .sr file
};

// Sets the three options the command line can change and leaves the others at their defaults, so
// lead and gap agree with what the command uses.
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
  // At 10000 baud a bit lasts 100 us and half a bit 50 us, so the edges also fall on the 1 us grid
  // of the default 1 MHz samplerate. The extension ".VCD" checks that the format is found whatever
  // the case of its letters.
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
    // Without an LDF a successful run is silent.
    EXPECT_EQ(run.err, "");

    synth::FrameScript script;
    synth::RenderedScript expected;
    std::string error;
    // An empty text parses to a script without items, so the reference then holds just the random
    // frames.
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
  // The second line has an output name of no known format and no script, either of which is a
  // usage error by itself, so help has to win over the other checks.
  for (const auto& args : {std::vector<std::string>{"--help"}, {"-o", "x.txt", "-h"}}) {
    const SynthRun run = synth(args);
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_EQ(run.out.rfind("usage: lindec synth", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

// Modern speaks LIN 2.1 and Legacy LIN 1.3, so the link pass gives the
// frame Legacy subscribes to the classic checksum. Each unconditional frame
// leaves bits no signal covers (ModernButton its whole first byte); an
// event-triggered and a diagnostic frame are there to be left out of
// random traffic.
const std::string kClusterLdf = test_helpers::ldfWithPreamble(R"(Nodes {
  Master: Body, 10 ms, 0.1 ms;
  Slaves: Modern, Legacy;
}
Signals {
  Command: 12, 0, Body, Modern;
  Flag: 1, 0, Body, Modern;
  OldCommand: 5, 0, Body, Legacy;
  Answer: 20, 0, Modern, Body;
  Button: 8, 0, Modern, Body;
}
Diagnostic_signals {
  MasterReqB0: 8, 0; MasterReqB1: 8, 0; MasterReqB2: 8, 0; MasterReqB3: 8, 0;
  MasterReqB4: 8, 0; MasterReqB5: 8, 0; MasterReqB6: 8, 0; MasterReqB7: 8, 0;
}
Frames {
  ModernCommand: 0x10, Body, 3 { Command, 0; Flag, 20; }
  LegacyCommand: 0x11, Body, 1 { OldCommand, 2; }
  ModernAnswer: 0x20, Modern, 3 { Answer, 0; }
  ModernButton: 0x21, Modern, 2 { Button, 8; }
}
Event_triggered_frames {
  ModernEvents: Collision, 0x3A, ModernButton;
}
Diagnostic_frames {
  MasterReq: 0x3C {
    MasterReqB0, 0; MasterReqB1, 8; MasterReqB2, 16; MasterReqB3, 24;
    MasterReqB4, 32; MasterReqB5, 40; MasterReqB6, 48; MasterReqB7, 56;
  }
}
Node_attributes {
  Modern { LIN_protocol = "2.1"; }
  Legacy { LIN_protocol = "1.3"; }
}
)");

// The bits of each unconditional frame of kClusterLdf that a signal covers.
const std::map<uint8_t, std::vector<uint8_t>> kClusterSignalBits = {
    {0x10, {0xFF, 0x0F, 0x10}},
    {0x11, {0x7C}},
    {0x20, {0xFF, 0xFF, 0x0F}},
    {0x21, {0x00, 0xFF}},
};

// The preamble alone has no frames section. It loads without error, which takes the run as far as
// the complaint that --random has nothing to draw from.
const std::string kHeaderOnlyLdf(test_helpers::kLdfPreamble);

// LINDEC_SOURCE_DIR is joined to the literal next to it at compile time, so the build must define
// it as a quoted string.
const std::string kBodyClusterLdf = LINDEC_SOURCE_DIR "/examples/body_cluster.ldf";

// Reads a capture without naming a channel. If reading fails, EXPECT records it and the caller
// goes on to compare or decode what was returned.
std::vector<host::Transition> readTransitions(const std::string& path) {
  capture::Capture written;
  std::string error;
  EXPECT_TRUE(capture::readCapture(path, {}, &written, &error)) << error;
  return written.transitions;
}

// An LDF problem and how it must be reported. Several messages can be listed because a failed load
// leaves the parser's own log on stderr ahead of the command's closing line.
struct LdfErrorCase {
  const char* name;
  std::vector<std::string> args;  // before the script and the output
  int code;
  std::vector<std::string> messages;  // each somewhere on stderr
};

TEST(SynthCommandLdf, LdfsThatCannotBeUsedAreErrorsAndNothingIsWritten) {
  const std::string missing = tempPath("missing.ldf");
  // The file can be read but lacks the LDF header, so the load itself fails and the exit code is
  // 3, not 2.
  const std::string noHeader = writeTemp("no_header.ldf", "Nodes { Master: M, 10 ms, 0.1 ms; }\n");
  const std::string noFrames = writeTemp("no_frames.ldf", kHeaderOnlyLdf);
  const LdfErrorCase cases[] = {
      {"missing",
       {"--ldf", missing},
       kExitUsage,
       {"lindec: cannot read LDF '" + missing + "': No such file or directory\n"}},
      {"a directory",
       {"--ldf", testing::TempDir()},
       kExitUsage,
       {"lindec: cannot read LDF '" + testing::TempDir() + "': it is a directory\n"}},
      {"no LDF header",
       {"--ldf", noHeader},
       kExitLoadFailed,
       {"LDFParser: start parsing", "LDFParser: ERROR: wrong input file '" + noHeader + "'",
        "lindec: the LDF '" + noHeader + "' could not be loaded (its messages are above)\n"}},
      {"no frames to draw from",
       {"--ldf", noFrames, "--random", "5"},
       kExitUsage,
       {"LDFParser: EOF reached ('" + noFrames + "')",
        "lindec: --random: the LDF '" + noFrames + "' has no unconditional frames to draw from\n"}},
  };
  const std::string script = writeTemp("ok.lin", "frame 0x10 01\n");
  const std::string out = tempPath("out.vcd");
  for (const LdfErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    // A good script and a good output name are added to each case, which leaves the LDF as the one
    // thing that can be at fault.
    args.insert(args.end(), {script, "-o", out});
    std::remove(out.c_str());
    const SynthRun run = synth(args);
    EXPECT_EQ(run.code, c.code);
    for (const std::string& message : c.messages)
      EXPECT_NE(run.err.find(message), std::string::npos) << message << "\n" << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

struct ModelCase {
  const char* line;   // with --ldf
  const char* named;  // the same frame with the model it must get
};

// Each frame renders as the line that names its model does.
TEST(SynthCommandLdf, FramesThatNameNoModelTakeTheOneTheirLdfFrameHas) {
  // The 0x11 line shows that the LDF is used: for 42 the classic checksum is BD and the enhanced
  // one, with the identifier sent as 11, is AC. The default rule would give AC. The lines for 0x10
  // and 0x3C get the same model from the LDF as from the default rule.
  const ModelCase cases[] = {
      {"frame 0x10 01 02 03", "frame 0x10 01 02 03 enhanced"},  // a LIN 2.1 subscriber
      {"frame 0x11 42", "frame 0x11 42 classic"},               // a LIN 1.3 subscriber
      {"frame 0x20 01 02 03", "frame 0x20 01 02 03 enhanced"},  // a LIN 2.1 publisher
      {"frame 0x3C 7F 06 B2 00 FF 7F FF FF", "frame 0x3C 7F 06 B2 00 FF 7F FF FF classic"},
      // Not in the LDF: the default rule.
      {"frame 0x12 01", "frame 0x12 01 enhanced"},
      {"frame 0x3D 01 02", "frame 0x3D 01 02 classic"},
      // A model on the line wins.
      {"frame 0x11 42 enhanced", "frame 0x11 42 enhanced"},
      {"frame 0x10 01 02 03 classic", "frame 0x10 01 02 03 classic"},
  };
  const std::string ldf = writeTemp("cluster.ldf", kClusterLdf);
  const std::string out = tempPath("out.vcd");
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.line);
    // The line goes in on standard input, so no script file is needed for each case.
    const SynthRun run = synth({"-", "-o", out, "--ldf", ldf}, c.line);
    ASSERT_EQ(run.code, kExitOk) << run.err;

    synth::FrameScript script;
    synth::RenderedScript expected;
    std::string error;
    ASSERT_TRUE(synth::parseFrameScript(c.named, "t.lin", &script, &error)) << error;
    // The reference is rendered without the LDF and at default options, so the model can come only
    // from the word on the line.
    ASSERT_TRUE(synth::renderScript(script, {}, &expected, &error)) << error;
    EXPECT_EQ(edges(readTransitions(out)), edges(expected.transitions));
  }
}

// The decoder checks every frame against the same LDF without a fault; the
// random ones are its unconditional frames at their lengths, with every
// signal bit both 0 and 1 at some point and every other bit always 1.
TEST(SynthCommandLdf, RandomFramesAreTheLdfsUnconditionalFrames) {
  // Must equal the number of lines in the script below: it is used both for the expected record
  // count and to tell script records from random ones.
  constexpr size_t kScriptFrames = 3;
  constexpr int kRandomFrames = 300;
  const std::string ldf = writeTemp("cluster.ldf", kClusterLdf);
  const std::string script = writeTemp(
      "script.lin", "frame 0x10 01 02 03\nframe 0x11 42\nframe 0x3C 7F 06 B2 00 FF 7F FF FF\n");
  const std::string out = tempPath("out.vcd");
  // The seed is fixed, so the check that all signal bits take both values cannot pass in one run
  // and fail in the next.
  const SynthRun run = synth(
      {script, "-o", out, "--ldf", ldf, "--random", std::to_string(kRandomFrames), "--seed", "11"});
  ASSERT_EQ(run.code, kExitOk) << run.err;

  DecodePass pass;
  std::string error;
  ASSERT_TRUE(pass.run(ldf, readTransitions(out), 200, &error)) << error;
  const std::vector<Layer2Record> records = pass.layer2();
  // One record for each frame sent. Random frames follow the script, so the first kScriptFrames
  // records are the script's.
  ASSERT_EQ(records.size(), kScriptFrames + kRandomFrames);
  std::map<uint8_t, std::vector<uint8_t>> ones;   // OR of each frame's bytes
  std::map<uint8_t, std::vector<uint8_t>> zeros;  // OR of their complements
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const Layer2Record& record = records[i];
    // Flags are checked for the script's frames too, before they are skipped: a checksum of the
    // wrong model would show up here.
    EXPECT_EQ(record.flags, 0) << pass.shown(record);
    // Script data would spoil the sums below. Frame 0x10 carries 02 as its second byte, whose
    // complement FD has upper bits set, while signals cover just 0F of that byte.
    if (i < kScriptFrames) continue;
    const auto bits = kClusterSignalBits.find(record.id);
    // An event-triggered or diagnostic frame such as 0x3A or 0x3C has no entry in the map, so
    // drawing one fails here.
    ASSERT_NE(bits, kClusterSignalBits.end()) << pass.shown(record);
    const std::vector<uint8_t> data = dataOf(record);
    // Checks the length against the map and stops on a mismatch, before sums of differing sizes
    // can be mixed.
    ASSERT_EQ(data.size(), bits->second.size());
    // The first record of an identifier creates its sums filled with zeros; for later ones of the
    // same length the resize changes nothing.
    ones[record.id].resize(data.size());
    zeros[record.id].resize(data.size());
    for (size_t b = 0; b < data.size(); ++b) {
      ones[record.id][b] |= data[b];
      // The complement is computed as an int, so it is cut back to its low byte before it is
      // added.
      zeros[record.id][b] |= static_cast<uint8_t>(~data[b]);
    }
  }
  // Each of the four frames must have been drawn at least once. It is asserted before the loop,
  // where zeros[id] would otherwise add an empty entry for a missing frame.
  ASSERT_EQ(zeros.size(), kClusterSignalBits.size());
  for (const auto& [id, signalBits] : kClusterSignalBits) {
    SCOPED_TRACE("frame " + std::to_string(id));
    // A bit was 0 at some point exactly where a signal covers it. For 0x11 the signal has 5 bits
    // from bit 2, hence 7C; for 0x21 the first byte has no signal and must stay FF, hence 00.
    EXPECT_EQ(zeros[id], signalBits);
    // All bits were 1 at some point. Together with the line above this gives signal bits that take
    // both values and uncovered bits that are 1 throughout.
    EXPECT_EQ(ones[id], std::vector<uint8_t>(signalBits.size(), 0xFF));
  }
}

TEST(SynthCommandLdf, TheSeedFixesTheRandomFrames) {
  const std::string ldf = writeTemp("cluster.ldf", kClusterLdf);
  // The path depends on the seed alone, so two runs with the same seed write the same file. Each
  // run is read back before the next one starts.
  auto render = [&](const std::string& seed) {
    const std::string out = tempPath("seed" + seed + ".vcd");
    const SynthRun run = synth({"-o", out, "--ldf", ldf, "--random", "40", "--seed", seed});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    return edges(readTransitions(out));
  };
  EXPECT_EQ(render("5"), render("5"));
  EXPECT_NE(render("5"), render("6"));
}

// The load's messages go to stderr as a decode writes them, the composite
// configuration asked for included.
TEST(SynthCommandLdf, TheLoadsLogGoesToStderr) {
  const std::string out = tempPath("out.vcd");
  const SynthRun run = synth({"-o", out, "--random", "2", "--ldf", kBodyClusterLdf});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  // Position 0 again: the parser's log must come first, with no text of the command before it.
  EXPECT_EQ(run.err.rfind("LDFParser: start parsing...", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("LDFParser: EOF reached ('" + kBodyClusterLdf + "').\n"),
            std::string::npos)
      << run.err;
  // The log must stay off standard output, which can carry the capture itself when the output is
  // "-".
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace lindec::cli

namespace lindec::cli {
namespace {

// -o - writes to standard output the bytes a file of that format gets.
TEST(SynthCommandStdout, WritesTheFormatGivenToStandardOutput) {
  const std::string script = writeTemp("s.lin", "frame 0x10 01 02\nframe 0x21 03\n");
  for (const char* format : {"vcd", "csv", "sr"}) {
    SCOPED_TRACE(format);
    const std::string path = tempPath(std::string("out.") + format);
    // The file written by name is the reference, its format taken from the extension; the second
    // run gets the same format from --output-format.
    ASSERT_EQ(synth({script, "-o", path}).code, kExitOk);
    const SynthRun piped = synth({script, "-o", "-", "--output-format", format});
    ASSERT_EQ(piped.code, kExitOk) << piped.err;
    // Binary mode keeps the bytes as written, without newline translation, which the comparison
    // needs for the .sr archive above all.
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration; the empty braces
    // are the end-of-stream iterator.
    const std::string written((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(piped.out, written);
    std::remove(path.c_str());
  }
  // "-" has no extension to take a format from, so leaving out --output-format is a usage error
  // and no format is assumed.
  const SynthRun unnamed = synth({script, "-o", "-"});
  EXPECT_EQ(unnamed.code, kExitUsage);
  EXPECT_NE(unnamed.err.find("give its format with --output-format vcd|csv|sr"), std::string::npos)
      << unnamed.err;
  const SynthRun unknown = synth({script, "-o", "-", "--output-format", "wav"});
  EXPECT_NE(unknown.err.find("--output-format is vcd, csv, sr or binary, not 'wav'"),
            std::string::npos);
}

}  // namespace
}  // namespace lindec::cli
