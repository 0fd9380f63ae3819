// The output of a decode is the same at any window size as in one pass,
// in every format and for stats, on the bundled example and the real
// sessions the tests hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/run_lindec.h"

namespace lindec::cli {
namespace {

const std::string kSource = LINDEC_SOURCE_DIR;

// The inferred LDF is a temporary file whose name differs from run to run.
std::string withoutTemporaryNames(std::string text) {
  const std::string mark = "lindec-inferred-";
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
    at += mark.size();
    text.erase(at, 6);
  }
  return text;
}

TEST(WindowOutput, EveryFormatIsTheSameAtAnyWindowSize) {
  struct Capture {
    std::string path;
    std::vector<std::string> options;
  };
  const Capture captures[] = {
      {kSource + "/examples/body_cluster.vcd", {"--ldf", kSource + "/examples/body_cluster.ldf"}},
      {kSource + "/tests/fixtures/captures/TLIN_IDLE.sr", {"--ldf", "auto", "--channel", "2"}},
      {kSource + "/tests/fixtures/captures/burst.sr", {"--ldf", "auto"}},
  };
  const std::vector<std::vector<std::string>> formats = {
      {"decode"},
      {"decode", "--view", "records"},
      {"decode", "--format", "jsonl", "--timing"},
      {"decode", "--format", "signals-csv"},
      {"decode", "--format", "signals-jsonl"},
      {"decode", "--format", "pcapng", "-o", "-"},
      {"stats", "--format", "json"},
      {"stats"},
  };
  for (const Capture& capture : captures) {
    for (const auto& format : formats) {
      auto run = [&](const std::string& window) {
        std::vector<std::string> args = {format[0], capture.path};
        args.insert(args.end(), format.begin() + 1, format.end());
        args.insert(args.end(), capture.options.begin(), capture.options.end());
        args.insert(args.end(), {"--window", window});
        return runLindec(args);
      };
      const CommandResult whole = run("0");
      ASSERT_EQ(whole.exitCode, 0) << capture.path << " " << format[0] << ": " << whole.err;
      ASSERT_FALSE(whole.out.empty()) << capture.path << " " << format[0];
      for (const std::string window : {"1", "2", "7", "512"}) {
        const CommandResult windowed = run(window);
        ASSERT_EQ(windowed.exitCode, 0) << windowed.err;
        EXPECT_EQ(withoutTemporaryNames(windowed.out), withoutTemporaryNames(whole.out))
            << capture.path << ", " << format[0] << " " << (format.size() > 1 ? format[1] : "")
            << " " << (format.size() > 2 ? format[2] : "") << ", window " << window;
      }
    }
  }
}

}  // namespace
}  // namespace lindec::cli
