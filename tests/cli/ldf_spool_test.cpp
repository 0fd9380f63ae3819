// An LDF that can be read only once, from a pipe, decodes as the file
// itself in every command that reads it more than once: each window's pass,
// the statistics and the report's page all read one copy of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/run_lindec.h"
#include "tests/cli/run_shell.h"

namespace lindec::cli {
namespace {

namespace fs = std::filesystem;

const std::string kLdf = LINDEC_SOURCE_DIR "/examples/body_cluster.ldf";
const std::string kCapture = LINDEC_SOURCE_DIR "/examples/body_cluster.vcd";

struct PipedLdf {
  const char* name;
  std::string args;   // after "lindec", LDF standing for the LDF's path
  bool page = false;  // the output is a report in $TMP/r.html
};

// The command's output with the LDF at `ldf`; a page's data without the
// LDF's name, which is what differs.
std::string outputWith(const PipedLdf& c, const std::string& feed, const std::string& ldf) {
  std::string args = c.args;
  args.replace(args.find("LDF"), 3, ldf);
  const std::string command = feed + "$LINDEC " + args;
  if (!c.page) {
    const CommandResult result = runShell(command);
    EXPECT_EQ(result.exitCode, 0) << command << "\n" << result.err;
    return result.out;
  }
  const CommandResult result = runShell(command + " -o \"$TMP/r.html\" && cat \"$TMP/r.html\"");
  EXPECT_EQ(result.exitCode, 0) << command << "\n" << result.err;
  const std::string open = "<script type=\"application/json\" id=\"lindec-meta\">";
  const size_t from = result.out.find(open) + open.size();
  auto meta =
      nlohmann::json::parse(result.out.substr(from, result.out.find("</script>", from) - from));
  EXPECT_EQ(meta["database"]["signals"].size(), 36u) << command;
  meta.erase("ldf");
  return meta.dump(1);
}

class LdfFromAPipe : public testing::TestWithParam<PipedLdf> {};

TEST_P(LdfFromAPipe, DecodesAsTheFile) {
  const std::string fromFile = outputWith(GetParam(), "", shellQuoted(kLdf));
  const std::string fromPipe =
      outputWith(GetParam(), "cat " + shellQuoted(kLdf) + " | ", "/dev/stdin");
  EXPECT_FALSE(fromFile.empty());
  EXPECT_EQ(fromPipe, fromFile);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LdfFromAPipe,
    testing::Values(PipedLdf{"decode_in_windows", "decode " + kCapture + " --window 4 --ldf LDF"},
                    PipedLdf{"stats", "stats " + kCapture + " --ldf LDF --format json"},
                    PipedLdf{"bus", "decode " + kCapture + " --window 4 --bus 0:LDF"},
                    PipedLdf{"report", "report " + kCapture + " --ldf LDF", true},
                    PipedLdf{"report_bus", "report " + kCapture + " --bus 0:LDF", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lindec::cli
