// Texts that come off the bus or out of the LDF may hold control
// characters and bytes above 0x7F: an ASCII signal of 0x0A, 0x0D or 0xE9.
// The text views escape the controls, so each frame stays one line; JSON
// keeps them as its own escapes; the signal table is UTF-8 (by the JSON
// outputs' rule) with one row a line, and pandas reads it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/run_shell.h"

namespace lindec::cli {
namespace {

// Frames of RainLight_Data whose 16-bit ASCII signal RainLight_Variant
// (data bytes 4 and 5) holds a line feed, a carriage return, a Latin-1
// letter and an escape character, between ordinary frames.
const std::string kCapture =
    "printf 'baud 19200\\ngap 30\\nframe 0x10 05 50 C8 00\\n"
    "frame 0x30 00 10 27 21 0A 41 00\\nframe 0x30 00 10 27 21 0D 42 00\\n"
    "frame 0x30 00 10 27 21 E9 43 00\\nframe 0x30 00 10 27 21 1B 5B 00\\n"
    "frame 0x10 05 50 C8 00\\n' > \"$TMP/t.lin\" && "
    "$LINDEC synth \"$TMP/t.lin\" -o \"$TMP/t.vcd\" 2>/dev/null && "
    "$LINDEC decode \"$TMP/t.vcd\" --ldf " +
    shellQuoted(LINDEC_SOURCE_DIR "/examples/body_cluster.ldf") + " --quiet ";
constexpr size_t kFrames = 6;

// The lines of `text`, each checked to hold no raw control character.
std::vector<std::string> cleanLinesOf(const std::string& text) {
  const std::vector<std::string> lines = linesOf(text);
  for (const std::string& line : lines) {
    for (const char c : line)
      EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << line;
  }
  return lines;
}

TEST(ControlTexts, TheTextViewsEscapeThemAndKeepOneLineARecord) {
  const CommandResult frames = runShell(kCapture);
  ASSERT_EQ(frames.exitCode, 0) << frames.err;
  const std::vector<std::string> lines = cleanLinesOf(frames.out);
  ASSERT_EQ(lines.size(), kFrames) << frames.out;
  EXPECT_NE(lines[1].find("RainLight_Variant: \\nA |"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("RainLight_Variant: \\x0DB |"), std::string::npos) << lines[2];
  EXPECT_NE(lines[4].find("RainLight_Variant: \\x1B[ |"), std::string::npos) << lines[4];

  const CommandResult records = runShell(kCapture + "--view records --layers 3");
  ASSERT_EQ(records.exitCode, 0) << records.err;
  const std::vector<std::string> items = cleanLinesOf(records.out);
  ASSERT_EQ(items.size(), kFrames) << records.out;
  EXPECT_NE(items[2].find("RainLight_Variant: \\x0DB"), std::string::npos) << items[2];
}

TEST(ControlTexts, JsonLinesKeepThemAsJsonEscapes) {
  const CommandResult r = runShell(kCapture + "--format jsonl --layers 3");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> displays;
  for (const std::string& line : linesOf(r.out)) {
    const nlohmann::json j = nlohmann::json::parse(line);
    if (j["type"] == "record" && j["layer"] == 3 && j["frame"] == "RainLight_Data")
      displays.push_back(j["display"]);
  }
  ASSERT_EQ(displays.size(), 4u) << r.out;
  EXPECT_NE(displays[0].find("RainLight_Variant: \nA"), std::string::npos) << displays[0];
  EXPECT_NE(displays[1].find("RainLight_Variant: \rB"), std::string::npos) << displays[1];
  // 0xE9 by the UTF-8 rule: U+00E9.
  EXPECT_NE(displays[2].find("RainLight_Variant: \xc3\xa9"
                             "C"),
            std::string::npos)
      << displays[2];
}

TEST(ControlTexts, TheSignalTableIsUtf8WithOneRowALineAndLoadsInPandas) {
  if (!havePandas()) GTEST_SKIP() << "python3-pandas is not installed (make test installs it)";
  const CommandResult r =
      runShell(kCapture +
               "--format signals-csv -o \"$TMP/s.csv\" && wc -l < \"$TMP/s.csv\" && "
               "/usr/bin/python3 -c '\nimport pandas as pd\n"
               "df = pd.read_csv(\"'\"$TMP\"'/s.csv\", encoding=\"utf-8\", keep_default_na=False)\n"
               "for text in df[df.signal == \"RainLight_Variant\"].text: print(repr(text))'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = linesOf(r.out);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  // The header, then a row for each signal of each frame: four of
  // RainLight_Data's five signals, and BCM_Command's four twice.
  EXPECT_EQ(std::stoul(lines[0]), 1 + 4 * 5 + 2 * 4);
  EXPECT_EQ(lines[1], "'\\\\nA'");
  EXPECT_EQ(lines[2], "'\\\\x0DB'");
  EXPECT_EQ(lines[3],
            "'\xc3\xa9"
            "C'");
  EXPECT_EQ(lines[4], "'\\\\x1B['");
}

}  // namespace
}  // namespace lindec::cli
