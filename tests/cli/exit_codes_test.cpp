// Every command's exit code for each way it can end, as the README's table
// gives them: a failure of one kind has the same code in every command.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/exit_codes.h"
#include "decoder_access/ldf_load.h"
#include "host/host.h"
#include "tests/cli/run_lindec.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec::cli {
namespace {

namespace fs = std::filesystem;

const std::string kCapture = LINDEC_SOURCE_DIR "/examples/body_cluster.vcd";
const std::string kLdf = LINDEC_SOURCE_DIR "/examples/body_cluster.ldf";

struct Case {
  std::string name;
  std::vector<std::string> args;
  int exitCode;
  std::string said;  // a part of stderr's last line
  bool interrupt = false;
};

class ExitCodes : public testing::Test {
 protected:
  // Runs `c`, with Ctrl-C once the layer runs when it is an interrupt.
  CommandResult run(const Case& c) {
    if (!c.interrupt) return runLindec(c.args);
    // The layer makes this file as it starts; an earlier run's must not count.
    const fs::path started = scratch_.path() / "layer.started";
    fs::remove(started);
    setenv("LINDEC_TEST_STARTED_FILE", started.c_str(), 1);
    CommandResult result = runLindec(c.args, [&](pid_t pid) {
      for (int i = 0; i < 1000 && !fs::exists(started); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      kill(pid, SIGINT);
    });
    unsetenv("LINDEC_TEST_STARTED_FILE");
    return result;
  }

  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const CommandResult result = run(c);
      EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
      const std::vector<std::string> lines = linesOf(result.err);
      if (c.said.empty()) continue;
      // Usage errors end with the usage; the message is their first line.
      const std::string& line =
          c.exitCode == ExitUsage && result.err.find("usage:") != std::string::npos
              ? result.err
              : (lines.empty() ? result.err : lines.back());
      EXPECT_NE(line.find(c.said), std::string::npos) << "stderr: " << result.err;
    }
  }

  test_helpers::ScratchDir scratch_;
  const std::string missing_ = scratch_.file("missing.vcd");
  const std::string readme_ =
      scratch_.write("README.md", "# Notes\n\nThese are words; not a cluster.\n");
  const std::string noHeader_ =
      scratch_.write("no_header.ldf", "Nodes { Master: M, 10 ms, 0.1 ms; }\n");
  const std::string script_ = scratch_.write("ok.lin", "frame 0x10 01 02\n");
};

TEST_F(ExitCodes, DecodeAndStats) {
  for (const std::string command : {"decode", "stats"}) {
    SCOPED_TRACE(command);
    check({
        {"ok", {command, kCapture, "--ldf", kLdf}, ExitOk, ""},
        {"usage", {command, kCapture, "--no-such-option"}, ExitUsage, "unknown option"},
        {"unreadable capture", {command, missing_}, ExitUsage, "cannot open"},
        {"unreadable LDF",
         {command, kCapture, "--ldf", scratch_.file("missing.ldf")},
         ExitUsage,
         "cannot read LDF"},
        {"no LDF", {command, kCapture, "--ldf", readme_}, ExitLayerFailed, "is not an LDF"},
        {"LDF that fails to load",
         {command, kCapture, "--ldf", noHeader_},
         ExitLayerFailed,
         "could not be loaded"},
        {"no decoder",
         {command, kCapture, "--plugin", LINDEC_REFUSING_PLUGIN},
         ExitLayerFailed,
         "could not create a decoder"},
        {"layer failure",
         {command, kCapture, "--plugin", LINDEC_FAILING_PLUGIN},
         ExitLayerFailed,
         "answered -2"},
        {"write failure", {command, kCapture, "-o", "/dev/full"}, ExitUsage, "write error"},
        {"interrupted",
         {command, kCapture, "--window", "0", "--plugin", LINDEC_WAITING_PLUGIN},
         ExitInterrupted,
         "interrupted",
         true},
    });
  }
}

TEST_F(ExitCodes, Report) {
  const std::string out = scratch_.file("report.html");
  check({
      {"ok", {"report", kCapture, "--ldf", kLdf, "-o", out}, ExitOk, "wrote"},
      {"usage", {"report", kCapture}, ExitUsage, "no output file given"},
      {"unreadable capture", {"report", missing_, "-o", out}, ExitUsage, "cannot open"},
      {"no LDF",
       {"report", kCapture, "--ldf", readme_, "-o", out},
       ExitLayerFailed,
       "is not an LDF"},
      // Said as a decode says it, not as the failed layer it shows as.
      {"LDF that fails to load",
       {"report", kCapture, "--ldf", noHeader_, "-o", out},
       ExitLayerFailed,
       "the LDF '" + noHeader_ + "' could not be loaded"},
      {"layer failure",
       {"report", kCapture, "--plugin", LINDEC_FAILING_PLUGIN, "-o", out},
       ExitLayerFailed,
       "answered -2"},
      // A full disk is the output's failure, as in decode, not the plug-in's.
      {"write failure", {"report", kCapture, "-o", "/dev/full"}, ExitUsage, "write error"},
      {"interrupted",
       {"report", kCapture, "--plugin", LINDEC_WAITING_PLUGIN, "-o", out},
       ExitInterrupted,
       "interrupted",
       true},
  });
}

TEST_F(ExitCodes, Ldf) {
  // Loads, with an error of its own: a signal declared twice.
  const std::string faulty = scratch_.write(
      "faulty.ldf",
      "LIN_description_file;\nLIN_protocol_version = \"2.1\";\nLIN_language_version = \"2.1\";\n"
      "LIN_speed = 19.2 kbps;\nNodes { Master: M, 10 ms, 0.1 ms; Slaves: S; }\n"
      "Signals {\n  A: 8, 0, S, M;\n  A: 8, 0, S, M;\n}\n"
      "Frames { F: 0x10, S, 1 { A, 0; } }\n");
  check({
      {"ok", {"ldf", kLdf}, ExitOk, "0 errors, 0 warnings"},
      {"complaints without --strict", {"ldf", faulty}, ExitOk, "1 error"},
      {"complaints", {"ldf", faulty, "--strict"}, ExitLdfComplaints, "1 error"},
      {"usage", {"ldf"}, ExitUsage, "no LDF given"},
      // lindec ldf checks the file: one it cannot load is its finding.
      {"cannot open", {"ldf", scratch_.file("missing.ldf")}, ExitLayerFailed, "1 error"},
      {"no LDF", {"ldf", readme_}, ExitLayerFailed, "is not an LDF"},
  });
}

TEST_F(ExitCodes, LdfInfer) {
  const std::string out = scratch_.file("inferred.ldf");
  check({
      {"ok", {"ldf", "--infer", kCapture, "-o", out}, ExitOk, "inferred"},
      {"usage", {"ldf", "--infer", kCapture}, ExitUsage, "--infer needs -o"},
      {"unreadable capture", {"ldf", "--infer", missing_, "-o", out}, ExitUsage, "cannot open"},
      {"layer failure",
       {"ldf", "--infer", kCapture, "-o", out, "--plugin", LINDEC_FAILING_PLUGIN},
       ExitLayerFailed,
       "answered -2"},
      {"write failure",
       {"ldf", "--infer", kCapture, "-o", "/dev/full"},
       ExitUsage,
       "/dev/full: write error"},
      {"interrupted",
       {"ldf", "--infer", kCapture, "-o", out, "--plugin", LINDEC_WAITING_PLUGIN},
       ExitInterrupted,
       "interrupted",
       true},
  });
}

TEST_F(ExitCodes, Synth) {
  const std::string out = scratch_.file("synth.vcd");
  check({
      {"ok", {"synth", script_, "-o", out}, ExitOk, ""},
      {"usage", {"synth", script_}, ExitUsage, "lindec synth:"},
      {"unreadable script",
       {"synth", scratch_.file("missing.lin"), "-o", out},
       ExitUsage,
       "cannot read the script"},
      {"unreadable LDF",
       {"synth", script_, "--ldf", scratch_.file("missing.ldf"), "-o", out},
       ExitUsage,
       "cannot read LDF"},
      {"LDF that fails to load",
       {"synth", script_, "--ldf", noHeader_, "-o", out},
       ExitLayerFailed,
       "could not be loaded"},
      // Refused as a decode refuses it, not drawn from as an empty cluster.
      {"no LDF", {"synth", script_, "--ldf", readme_, "-o", out}, ExitLayerFailed, "is not an LDF"},
      {"write failure",
       {"synth", script_, "--output-format", "vcd", "-o", "/dev/full"},
       ExitUsage,
       "/dev/full"},
  });
}

// No memory for the decoder instance that would read the LDF: said as
// that, naming the file, and not as a file that cannot be read.
TEST(LdfLoadWithoutMemory, SaysThereIsNoInstance) {
  host::Host host;
  host.arena().failFrom(1);
  const access::LdfLoad load = access::loadLdfFile(host, kLdf, "");
  EXPECT_EQ(load.result, access::LdfLoadResult::NoInstance);
  EXPECT_EQ(load.error, "no decoder instance to read LDF '" + kLdf + "': out of memory");
}

}  // namespace
}  // namespace lindec::cli
