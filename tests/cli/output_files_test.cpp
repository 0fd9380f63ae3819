// What the commands leave behind: a file named with -o takes its name only
// when complete, so a failed or interrupted run leaves an earlier file as it
// was; Ctrl-C ends standard output at the last whole window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "synth/frame_script.h"
#include "synth/script_renderer.h"
#include "tests/cli/run_lindec.h"
#include "tests/cli/run_shell.h"

namespace lindec::cli {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = LINDEC_SOURCE_DIR "/examples/";

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class OutputFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("lindec-output-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "out.txt") << "earlier\n";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(OutputFiles, AFailedRunLeavesTheEarlierFileAsItWas) {
  // A file that ends inside a string: its load fails, and with it the
  // first layer.
  std::ofstream(dir_ / "broken.ldf") << "LIN_description_file;\nLIN_protocol_version = \"2.1";
  for (const char* window : {"0", "4"}) {
    CommandResult result =
        runLindec({"decode", kExamples + "body_cluster.vcd", "--ldf", path("broken.ldf"), "-o",
                   path("out.txt"), "--window", window});
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_EQ(readWhole(dir_ / "out.txt"), "earlier\n");
    EXPECT_EQ(filesIn(dir_), (std::vector<std::string>{"broken.ldf", "out.txt"}));
  }
}

TEST_F(OutputFiles, ACompleteRunReplacesTheFileAndFollowsALink) {
  fs::create_symlink(dir_ / "out.txt", dir_ / "link.txt");
  for (const std::string& command : {std::string("decode"), std::string("report")}) {
    const std::string target = command == "report" ? "link.txt" : "out.txt";
    CommandResult result = runLindec({command, kExamples + "body_cluster.vcd", "--ldf",
                                      kExamples + "body_cluster.ldf", "-o", path(target.c_str())});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(readWhole(dir_ / "out.txt"), "earlier\n");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
    EXPECT_EQ(filesIn(dir_), (std::vector<std::string>{"link.txt", "out.txt"}));
  }
  // A device is written in place.
  CommandResult result = runLindec({"decode", kExamples + "body_cluster.vcd", "-o", "/dev/null"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

// An output that is one of the command's inputs, by its own name or through
// a symbolic or hard link, is refused before anything is written: renaming
// the finished output over it would lose the capture, script or LDF.
TEST_F(OutputFiles, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
  fs::copy_file(kExamples + "body_cluster.vcd", dir_ / "lin.vcd");
  fs::copy_file(kExamples + "body_cluster.ldf", dir_ / "body.ldf");
  fs::copy_file(kExamples + "body_cluster.lin", dir_ / "body.lin");
  fs::create_symlink(dir_ / "body.ldf", dir_ / "ldf-link.ldf");
  fs::create_hard_link(dir_ / "lin.vcd", dir_ / "hard.vcd");
  fs::create_hard_link(dir_ / "lin.vcd", dir_ / "top.lin.vcd");  // the bus of the wire top.lin
  const std::string vcd = path("lin.vcd"), ldf = path("body.ldf");
  const std::vector<std::vector<std::string>> runs = {
      {"decode", vcd, "-o", vcd},
      {"decode", vcd, "--ldf", ldf, "--format", "jsonl", "--output", path("ldf-link.ldf")},
      {"decode", vcd, "--bus", "lin:" + ldf, "-o", ldf},
      {"decode", vcd, "--option", "<ldf>=" + ldf, "-o", path("ldf-link.ldf")},
      {"stats", vcd, "-o", path("hard.vcd")},
      {"report", vcd, "--ldf", ldf, "-o", path("ldf-link.ldf")},
      {"report", path("hard.vcd"), "-o", vcd},
      {"ldf", "--infer", vcd, "-o", vcd},
      {"ldf", "--infer", vcd, "--bus", "lin", "-o", path("{bus}.vcd")},
      {"synth", path("body.lin"), "--output-format", "vcd", "-o", path("body.lin")},
      {"synth", path("body.lin"), "--ldf", ldf, "--output-format", "vcd", "-o", ldf},
      {"synth", "--bus-script", "a=" + path("body.lin"), "--output-format", "binary", "-o",
       path("body.lin")},
  };
  const std::vector<std::string> before = filesIn(dir_);
  const std::string vcdText = readWhole(vcd), ldfText = readWhole(ldf),
                    scriptText = readWhole(dir_ / "body.lin");
  for (const auto& args : runs) {
    std::string line;
    for (const std::string& word : args)
      line += word + " ";
    CommandResult result = runLindec(args);
    EXPECT_EQ(result.exitCode, 2) << line << "\n" << result.err;
    EXPECT_NE(result.err.find("is the input"), std::string::npos) << line << "\n" << result.err;
    EXPECT_EQ(readWhole(vcd), vcdText) << line;
    EXPECT_EQ(readWhole(ldf), ldfText) << line;
    EXPECT_EQ(readWhole(dir_ / "body.lin"), scriptText) << line;
    EXPECT_EQ(filesIn(dir_), before) << line;
  }
}

// synth writes under a temporary name and renames it, whichever writer
// (a text file, a zip archive, a raw stream) fills it.
TEST_F(OutputFiles, SynthReplacesItsOutputWhole) {
  for (const char* format : {"vcd", "sr", "binary"}) {
    CommandResult written = runLindec({"synth", kExamples + "body_cluster.lin", "--output-format",
                                       format, "-o", path("out.txt")});
    ASSERT_EQ(written.exitCode, 0) << format << written.err;
    EXPECT_NE(readWhole(dir_ / "out.txt"), "earlier\n");
    EXPECT_EQ(filesIn(dir_), (std::vector<std::string>{"out.txt"})) << format;
  }
}

// A raw sample stream at `rate` of `frames` random frames at 19200 baud.
std::string rawStream(size_t frames, uint64_t rate) {
  synth::RenderOptions options;
  options.randomFrames = frames;
  synth::RenderedScript rendered;
  std::string error;
  EXPECT_TRUE(synth::renderScript({}, options, &rendered, &error)) << error;
  std::string bytes;
  size_t next = 0;
  const int64_t end = rendered.transitions.back().time;
  uint8_t level = 1;
  for (uint64_t i = 0;; ++i) {
    const int64_t t = static_cast<int64_t>(i * 1'000'000'000ull / rate);
    if (t > end) break;
    while (next < rendered.transitions.size() && rendered.transitions[next].time <= t)
      level = rendered.transitions[next++].level ? 1 : 0;
    bytes.push_back(static_cast<char>(level));
  }
  return bytes;
}

TEST_F(OutputFiles, CtrlCEndsStandardOutputAtTheLastWholeWindowAndKeepsTheFile) {
  {
    std::ofstream raw(dir_ / "bus.bin", std::ios::binary);
    raw << rawStream(6000, 200000);
  }
  const std::string decode = "$LINDEC decode - --input-format binary --samplerate 200k --window 8";
  CommandResult whole = runShell(decode + " < " + shellQuoted(path("bus.bin")));
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  // The stream is held open after its samples; once output has come, Ctrl-C.
  const std::string script =
      "mkfifo \"$TMP/fifo\"\n"
      "(cat " +
      shellQuoted(path("bus.bin")) + "; sleep 60) > \"$TMP/fifo\" & feeder=$!\n" + decode +
      " < \"$TMP/fifo\" > " + shellQuoted(path("partial.txt")) + " & pid=$!\n" + decode + " -o " +
      shellQuoted(path("out.txt")) + " < " + shellQuoted(path("bus.bin")) +
      " > /dev/null & : \n"
      "for i in $(seq 200); do [ -s " +
      shellQuoted(path("partial.txt")) +
      " ] && break; sleep 0.05; done\n"
      "kill -INT $pid; wait $pid; echo \"exit $?\"; kill $feeder; wait\n";
  // The second decode runs to its end and replaces out.txt; the first is
  // interrupted. Then one more, interrupted at once, must leave out.txt.
  CommandResult result = runShell(script);
  EXPECT_NE(result.out.find("exit 130"), std::string::npos) << result.out << result.err;
  const std::string partial = readWhole(dir_ / "partial.txt");
  ASSERT_FALSE(partial.empty());
  EXPECT_EQ(partial.back(), '\n');
  EXPECT_EQ(whole.out.compare(0, partial.size(), partial), 0) << "not a prefix of the whole";
  EXPECT_LT(partial.size(), whole.out.size());
  const std::string complete = readWhole(dir_ / "out.txt");
  EXPECT_EQ(complete, whole.out);

  CommandResult stopped = runShell(
      "mkfifo \"$TMP/fifo\"\n(cat " + shellQuoted(path("bus.bin")) +
      "; sleep 60) > \"$TMP/fifo\" & feeder=$!\n" + decode + " -o " + shellQuoted(path("out.txt")) +
      " < \"$TMP/fifo\" & pid=$!\nsleep 0.5; kill -INT $pid; wait $pid; echo \"exit $?\"; "
      "kill $feeder; wait\n");
  EXPECT_NE(stopped.out.find("exit 130"), std::string::npos) << stopped.out << stopped.err;
  EXPECT_EQ(readWhole(dir_ / "out.txt"), complete);
}

}  // namespace
}  // namespace lindec::cli
