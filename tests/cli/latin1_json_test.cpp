// An LDF written in Latin-1 (0xB0 for the degree sign, as real files have
// it) gives valid JSON in both `ldf --format json` and `decode --format
// jsonl`, with each such byte as the character it is in Latin-1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/cli/run_lindec.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kExampleLdf = LINDEC_SOURCE_DIR "/examples/body_cluster.ldf";
const std::string kExampleVcd = LINDEC_SOURCE_DIR "/examples/body_cluster.vcd";
const std::string kLatin1Degrees =
    "\xB0"
    "C";
const std::string kUtf8Degrees =
    "\xC2\xB0"
    "C";

// The bundled LDF with its "degC" unit spelt in Latin-1, in `dir`.
std::string writeLatin1Ldf(const test_helpers::ScratchDir& dir) {
  std::string text = readWhole(kExampleLdf);
  const size_t at = text.find("\"degC\"");
  EXPECT_NE(at, std::string::npos);
  text.replace(at + 1, 4, kLatin1Degrees);
  return dir.write("latin1.ldf", text);
}

TEST(Latin1Json, LdfJsonCarriesTheDegreeSignAsItsLatin1Character) {
  const test_helpers::ScratchDir dir;
  const CommandResult result = runLindec({"ldf", writeLatin1Ldf(dir), "--format", "json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const json database = json::parse(result.out);  // throws on invalid UTF-8
  bool found = false;
  for (const auto& type : database["encodingTypes"]) {
    for (const auto& value : type["values"]) {
      if (value.value("unit", "") == kUtf8Degrees) found = true;
    }
  }
  EXPECT_TRUE(found) << result.out;
}

TEST(Latin1Json, DecodeJsonlCarriesItTheSameWay) {
  const test_helpers::ScratchDir dir;
  const CommandResult result = runLindec(
      {"decode", kExampleVcd, "--ldf", writeLatin1Ldf(dir), "--format", "jsonl", "--layers", "3"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::istringstream lines(result.out);
  std::string line;
  size_t withDegrees = 0;
  while (std::getline(lines, line)) {
    const json record = json::parse(line);
    if (record.value("display", "").find("25.000000 " + kUtf8Degrees) != std::string::npos) {
      ++withDegrees;
    }
  }
  EXPECT_GT(withDegrees, 0u) << result.out;
}

}  // namespace
}  // namespace lindec::cli
