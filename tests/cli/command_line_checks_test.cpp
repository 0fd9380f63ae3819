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

const std::string kExamples = LINDEC_SOURCE_DIR "/examples/";
const std::string kCapture = kExamples + "body_cluster.vcd";
const std::string kLdf = kExamples + "body_cluster.ldf";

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
    const CommandResult result = runLindec(args);
    EXPECT_EQ(result.exitCode, 0) << joined(args) << result.err;
  }
}

TEST(CommandLineChecks, ACompositeConfigurationTheLdfLacksIsRefusedWithTheNamesItHas) {
  test_helpers::ScratchDir scratch;
  std::ifstream example(kLdf);
  std::stringstream text;
  text << example.rdbuf();
  const std::string composite = scratch.write(
      "composite.ldf", text.str() +
                           "\ncomposite {\n  configuration Left { DoorFL { FL_A, FL_B; } }\n"
                           "  configuration Right { DoorFR { FR_A; } }\n}\n");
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
  });
  const CommandResult named =
      runLindec({"decode", kCapture, "--ldf", composite, "--composite-config", "Right", "--quiet"});
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(named.err.find("could not be found"), std::string::npos) << named.err;
}

}  // namespace
}  // namespace lindec::cli
