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

// The bundled LDF with its "degC" unit spelt in Latin-1.
std::string writeLatin1Ldf() {
  std::string text = readWhole(kExampleLdf);
  const size_t at = text.find("\"degC\"");
  EXPECT_NE(at, std::string::npos);
  text.replace(at + 1, 4, kLatin1Degrees);
  const fs::path path =
      fs::temp_directory_path() / ("lindec-latin1-" + std::to_string(getpid()) + ".ldf");
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

TEST(Latin1Json, LdfJsonCarriesTheDegreeSignAsItsLatin1Character) {
  const std::string ldf = writeLatin1Ldf();
  const CommandResult result = runLindec({"ldf", ldf, "--format", "json"});
  fs::remove(ldf);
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
  const std::string ldf = writeLatin1Ldf();
  const CommandResult result =
      runLindec({"decode", kExampleVcd, "--ldf", ldf, "--format", "jsonl", "--layers", "3"});
  fs::remove(ldf);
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
