// Real LDF files whose version texts say which checksum their bus uses:
// every unconditional and sporadic frame gets that model, and traffic sent
// with it decodes without a checksum error. The traffic is written with
// the bus's model named on each line, not with models taken from the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_lindec.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kLdfs = LINDEC_SOURCE_DIR "/tests/fixtures/ldf";

struct Cluster {
  const char* file;
  const char* why;
  const char* model;        // as `lindec ldf --format json` names it
  const char* scriptModel;  // as a frame script names it
};

const Cluster kClusters[] = {
    // Master-published frames, no node attributes to tell by.
    {"c4deszes__lin13.ldf", "LIN 1.3 knows only the classic checksum", "ChecksumClassic",
     "classic"},
    // Version texts that are no MM.mm version: unknown, not 0.0.
    {"c4deszes__j2602_1.ldf", "J2602 uses the enhanced checksum", "ChecksumEnhanced", "enhanced"},
    {"c4deszes__iso17987.ldf", "ISO 17987 uses the enhanced checksum", "ChecksumEnhanced",
     "enhanced"},
    // A node's LIN_protocol in the other quoting form is unknown too.
    {"ecubus__20250109.ldf", "a LIN 2.1 cluster", "ChecksumEnhanced", "enhanced"},
};

std::string hexByte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

TEST(RealClusterChecksums, FramesTakeTheModelTheirBusUsesAndDecodeWithIt) {
  const test_helpers::ScratchDir dir;
  for (const Cluster& cluster : kClusters) {
    SCOPED_TRACE(std::string(cluster.file) + ": " + cluster.why);
    const std::string ldf = (kLdfs / cluster.file).string();
    const CommandResult listed = runLindec({"ldf", ldf, "--format", "json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const json database = json::parse(listed.out);

    std::string script;
    size_t frames = 0;
    for (const json& frame : database["frames"]) {
      const std::string kind = frame["kind"];
      if (kind != "Unconditional" && kind != "Sporadic") continue;
      EXPECT_EQ(frame["checksumModel"].get<std::string>(), cluster.model) << frame["name"];
      if (frame["idAssignments"].empty()) continue;
      const unsigned id = frame["idAssignments"][0]["id"];
      const unsigned length = frame["length"];
      script += "frame 0x" + hexByte(id);
      for (unsigned i = 0; i < length; ++i)
        script += " " + hexByte(0x5A + 37 * (i + id));
      script += std::string(" ") + cluster.scriptModel + "\n";
      ++frames;
    }
    ASSERT_GT(frames, 0u);

    const std::string scriptPath = dir.write("cluster.lin", script);
    const std::string capture = dir.file("cluster.vcd");
    const CommandResult synthesised = runLindec({"synth", scriptPath, "-o", capture});
    ASSERT_EQ(synthesised.exitCode, 0) << synthesised.err;
    const CommandResult decoded =
        runLindec({"decode", capture, "--ldf", ldf, "--layers", "2", "--format", "jsonl"});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    std::istringstream lines(decoded.out);
    std::string line;
    size_t records = 0;
    while (std::getline(lines, line)) {
      const json item = json::parse(line);
      if (item["type"] != "record" || item["layer"] != 2) continue;
      ++records;
      EXPECT_EQ(item["flags"].get<int>(), 0) << item["display"];
    }
    EXPECT_EQ(records, frames);
  }
}

}  // namespace
}  // namespace lindec::cli
