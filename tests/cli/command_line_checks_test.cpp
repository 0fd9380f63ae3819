// Nonsense on the command line is refused with a specific message and exit
// 2 before any decoding: option values out of their range, a composite
// configuration the LDF does not declare, options a command does not take,
// misspelt options and commands (which get the nearest name).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_lindec.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec::cli {
namespace {

// Runs the command line program with argument lists it must turn down and looks at the exit code
// and both output streams. Most tests fill a table of Refusal rows and pass it to expectRefused,
// which starts the program once per row. Tests that also need accepted input call runLindec
// themselves, so that a check which refused everything would not pass. The shipped body_cluster
// example serves as the valid capture and LDF, which leaves the argument under test as the reason
// for a refusal.
const std::string kExamples = LINDEC_SOURCE_DIR "/examples/";
// Built from kExamples, so it must stay below it: constants in one source file are initialised in
// the order they are defined.
const std::string kCapture = kExamples + "body_cluster.vcd";
const std::string kLdf = kExamples + "body_cluster.ldf";

// Used for failure messages only; each word is followed by a space, so the result ends in one.
std::string joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words)
    line += word + " ";
  return line;
}

struct Refusal {
  std::vector<std::string> args;
  std::string message;  // what stderr must hold
};

// Uses EXPECT rather than ASSERT, so one wrong row does not hide the rows after it. The message
// may stand anywhere in stderr, while stdout must be empty, which shows that no decoded output
// came before the refusal.
void expectRefused(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    const CommandResult result = runLindec(c.args);
    EXPECT_EQ(result.exitCode, 2) << joined(c.args) << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << joined(c.args) << "\n"
                                                             << result.err;
    EXPECT_TRUE(result.out.empty()) << joined(c.args);
  }
}

TEST(CommandLineChecks, NumericPluginOptionsOutsideTheirRangeAreRefused) {
  // Both prefixes end in an opening quote, and each row adds the value and the closing quote. The
  // message must therefore repeat the value as typed: "12.8" has to come back as '12.8', not
  // rounded to 12.
  const std::string spike = "--max-spike-time takes nanoseconds from 0 to 10000000, not '";
  const std::string div = "--jitter-sync-field-div takes a divisor from 1 to 1000000, not '";
  expectRefused({
      {{"decode", kCapture, "--max-spike-time", "-5"}, spike + "-5'"},
      {{"decode", kCapture, "--max-spike-time", "10000001"}, spike + "10000001'"},
      {{"decode", kCapture, "--max-spike-time", "12.8"}, spike + "12.8'"},
      {{"decode", kCapture, "--jitter-sync-field-div", "0"}, div + "0'"},
      {{"stats", kCapture, "--jitter-sync-field-div", "-3"}, div + "-3'"},
      // The plug-in's own spelling holds to the same range.
      {{"decode", kCapture, "--option", "<maxSpikeTime>=-1"}, spike + "-1'"},
      {{"report", kCapture, "--option", "<jitterSyncFieldDiv>=0", "-o", "/dev/null"}, div + "0'"},
  });
  // The ends of the ranges decode.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"decode", kCapture, "--max-spike-time", "0", "--jitter-sync-field-div", "1000000"},
           {"decode", kCapture, "--max-spike-time", "10000000", "--jitter-sync-field-div", "1"}}) {
    // Each run pairs the low end of one range with the high end of the other, so two runs cover
    // all four limits and show that they are inclusive.
    const CommandResult result = runLindec(args);
    EXPECT_EQ(result.exitCode, 0) << joined(args) << result.err;
  }
}

TEST(CommandLineChecks, ACompositeConfigurationTheLdfLacksIsRefusedWithTheNamesItHas) {
  test_helpers::ScratchDir scratch;
  std::ifstream example(kLdf);
  std::stringstream text;
  text << example.rdbuf();
  // The composite block is appended to a copy of the shipped LDF, so the nodes and frames the
  // capture needs are still declared.
  const std::string composite = scratch.write(
      "composite.ldf", text.str() +
                           "\ncomposite {\n  configuration Left { DoorFL { FL_A, FL_B; } }\n"
                           "  configuration Right { DoorFR { FR_A; } }\n}\n");
  // The names are expected in the order the block declares them. The row that asks for "left" also
  // pins that matching is case-sensitive, since only 'Left' exists.
  const std::string listed = "has no such configuration; it has 'Left', 'Right'";
  expectRefused({
      {{"decode", kCapture, "--ldf", composite, "--composite-config", "Nope"}, listed},
      {{"stats", kCapture, "--ldf", composite, "--composite-config", "left"}, listed},
      {{"ldf", composite, "--composite-config", "Nope"}, listed},
      {{"synth", kExamples + "body_cluster.lin", "--ldf", composite, "--composite-config", "Up",
        "-o", scratch.file("s.vcd")},
       listed},
      {{"decode", kCapture, "--ldf", kLdf, "--composite-config", "Nope"},
       "declares no composite configuration"},
      {{"decode", kCapture, "--ldf", "auto", "--composite-config", "Left"},
       "the LDF --ldf auto infers has none"},
  });
  // The counterpart to the refusals: a declared name must get through the same check and be found
  // when the LDF is applied.
  const CommandResult named =
      runLindec({"decode", kCapture, "--ldf", composite, "--composite-config", "Right", "--quiet"});
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(named.err.find("could not be found"), std::string::npos) << named.err;
}

TEST(CommandLineChecks, ACommandRefusesTheOptionsOfOthersAndNamesItself) {
  expectRefused({
      {{"stats", kCapture, "--view", "frames"},
       "lindec stats: --view is a decode option; lindec stats does not take it"},
      {{"stats", kCapture, "--errors-only"}, "--errors-only is a decode option"},
      {{"ldf", "--infer", kCapture, "--format", "jsonl", "-o", "-"},
       "lindec ldf --infer: --format is an option of decode and stats; lindec ldf --infer does "
       "not take it"},
      {{"ldf", "--infer", kCapture, "--view", "records", "-o", "-"},
       "lindec ldf --infer: --view is a decode option"},
      {{"ldf", "--infer", kCapture, "--ldf", "auto", "-o", "-"},
       "lindec ldf --infer: --ldf has no place"},
      {{"report", kCapture, "--errors-only", "-o", "/dev/null"},
       "lindec report: --errors-only is a decode option"},
  });
}

TEST(CommandLineChecks, AMisspeltOptionOrCommandGetsTheNearestName) {
  expectRefused({
      {{"decode", kCapture, "--errors_only"},
       "unknown option '--errors_only'; did you mean '--errors-only'?"},
      {{"stats", kCapture, "--formt", "json"},
       "unknown option '--formt'; did you mean '--format'?"},
      {{"decode", kCapture, "--chanel=lin"}, "did you mean '--channel'?"},
      {{"ldf", kLdf, "--stirct"}, "did you mean '--strict'?"},
      {{"synth", "--seeed", "3", "-o", "-"}, "did you mean '--seed'?"},
      {{"decod", kCapture}, "unknown command 'decod'; did you mean 'decode'?"},
      {{"stat", kCapture}, "did you mean 'stats'?"},
  });
  // Nothing near: no guess.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"decode", kCapture, "--frobnicate"}, {"xyzzy"}}) {
    const CommandResult result = runLindec(args);
    EXPECT_EQ(result.exitCode, 2);
    // The exit code stays 2 for an unknown word; only the suggestion is dropped.
    EXPECT_EQ(result.err.find("did you mean"), std::string::npos) << result.err;
  }
}

TEST(CommandLineChecks, EachHelpListsOnlyTheOptionsItsCommandTakes) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> listed, absent;
  };
  // Some strings depend on each other or on a trailing space. "--format text|json" would also
  // match "text|jsonl", so "jsonl" is listed as absent for stats. For decode, "text|json " ends in
  // a space because its help does hold "text|jsonl".
  const Case cases[] = {
      {{"stats", "--help"},
       {"--format text|json", "--window FRAMES", "--bus CHANNEL"},
       {"--view", "--errors-only", "jsonl", "--layers", "--timing", "--id ", "--only-bus"}},
      {{"report", "--help"},
       {"-o, --output REPORT.html", "--ldf FILE|auto", "--threads N"},
       {"--view", "--errors-only", "--format", "--window", "--quiet"}},
      {{"ldf", "--help"},
       {"--format text|json|gcc", "--channel NAME|NUMBER", "--bus CHANNEL"},
       {"--view", "--errors-only", "jsonl", "--hide-noenc", "--ldf FILE"}},
      {{"decode", "--help"},
       {"--view frames|records", "--format text|jsonl|pcapng"},
       {"text|json "}},
  };
  for (const Case& c : cases) {
    const CommandResult result = runLindec(c.args);
    ASSERT_EQ(result.exitCode, 0) << joined(c.args);
    for (const std::string& text : c.listed)
      EXPECT_NE(result.out.find(text), std::string::npos) << joined(c.args) << text;
    for (const std::string& text : c.absent)
      EXPECT_EQ(result.out.find(text), std::string::npos) << joined(c.args) << text;
  }
}

}  // namespace
}  // namespace lindec::cli
