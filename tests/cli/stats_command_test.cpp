// `lindec stats` and `decode --timing` as a user runs them on the bundled
// example: the JSON schema, the text tables, and the options they refuse.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_lindec.h"

namespace lindec::cli {
namespace {

// Ordered, so that key order is checked as written.
using json = nlohmann::ordered_json;

const std::string kExamples = LINDEC_SOURCE_DIR "/examples/";

// Taken in stored order, so comparing the result with a list checks both which keys are there and
// their sequence.
std::vector<std::string> keysOf(const json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items())
    keys.push_back(item.key());
  return keys;
}

// Runs stats on the example with its LDF and returns the parsed output; extra arguments go after
// the fixed ones. The exit code is checked with EXPECT because ASSERT cannot be used in a function
// that returns a value. If the command fails without printing JSON, the parse throws and the
// calling test still fails.
json statsOfExample(std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"stats",    kExamples + "body_cluster.vcd",
                                   "--ldf",    kExamples + "body_cluster.ldf",
                                   "--format", "json"};
  args.insert(args.end(), extra.begin(), extra.end());
  CommandResult result = runLindec(args);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return json::parse(result.out);
}

TEST(StatsCommand, JsonFollowsTheSchemaOnTheExample) {
  const json stats = statsOfExample();
  using Keys = std::vector<std::string>;
  EXPECT_EQ(keysOf(stats), (Keys{"capture", "bus", "frames", "ids", "events", "schedules",
                                 "lineQuality", "warnings"}));
  EXPECT_EQ(keysOf(stats["capture"]), (Keys{"start", "end", "samplePeriod"}));
  EXPECT_EQ(keysOf(stats["bus"]), (Keys{"frames", "errors", "load", "baud"}));
  // The bus group holds a count under the same key that names the array at the top level, and the
  // two have to agree.
  EXPECT_EQ(stats["bus"]["frames"], stats["frames"].size());
  EXPECT_EQ(keysOf(stats["frames"][0]),
            (Keys{"index", "id", "start", "baud", "baudDeviation", "breakBits", "delimiterBits",
                  "headerNs", "responseSpaceNs", "interByteNs", "responseNs", "frameNs",
                  "nominalFrameNs", "headerTooLong", "frameTooLong"}));
  EXPECT_EQ(keysOf(stats["ids"][0]),
            (Keys{"id", "name", "headers", "answered", "errors", "periodNs", "distinctData"}));
  EXPECT_EQ(keysOf(stats["ids"][0]["errors"]),
            (Keys{"parity", "checksum", "incomplete", "no-response", "framing", "undefined"}));
  EXPECT_TRUE(stats["warnings"].empty());

  // A header nobody answered has no response figures.
  bool sawUnanswered = false;
  for (const json& frame : stats["frames"]) {
    // A null frameNs marks the header without a response; answered frames are passed over.
    if (!frame["frameNs"].is_null()) continue;
    sawUnanswered = true;
    EXPECT_TRUE(frame["responseSpaceNs"].is_null() && frame["responseNs"].is_null());
    EXPECT_TRUE(frame["interByteNs"].empty());
    // This stays a plain false rather than null: with no frame length there is nothing to exceed
    // the limit.
    EXPECT_FALSE(frame["frameTooLong"]);
  }
  // Without this the loop would also pass on a capture where every header was answered.
  EXPECT_TRUE(sawUnanswered);

  // The example's go-to-sleep, sleep and wake-up, and its table switches.
  std::vector<std::string> types;
  for (const json& event : stats["events"])
    types.push_back(event["type"]);
  // The whole list is compared, which also fixes the positions used below: sleep at 1, wakeup at
  // 2.
  EXPECT_EQ(types, (Keys{"goToSleep", "sleep", "wakeup"}));
  const json& wakeUp = stats["events"][2];
  EXPECT_EQ(keysOf(wakeUp), (Keys{"type", "start", "lengthNs", "firstHeaderDelayNs"}));
  // In nanoseconds: a wake-up pulse of 1 ms, then 100 ms until the first header.
  EXPECT_EQ(wakeUp["lengthNs"], 1000000);
  EXPECT_EQ(wakeUp["firstHeaderDelayNs"], 100000000);
  // At least 4 s of sleep. 4000000000 is beyond a 32-bit int (2147483647), so the value is read as
  // 64 bits.
  EXPECT_GE(stats["events"][1]["lengthNs"].get<int64_t>(), 4000000000);
  EXPECT_EQ(stats["schedules"]["tables"].size(), 3u);
  EXPECT_EQ(keysOf(stats["schedules"]["tables"][0]["entries"][0]),
            (Keys{"frame", "command", "delayMs"}));
  std::vector<std::string> tables;
  for (const json& run : stats["schedules"]["runs"])
    tables.push_back(run["table"]);
  // Stops here if there are fewer than two runs, since both are indexed next. Later runs may
  // follow and are not checked by name.
  ASSERT_GE(tables.size(), 2u);
  EXPECT_EQ(tables[0], "Normal");
  EXPECT_EQ(tables[1], "Diagnostics");
  EXPECT_EQ(keysOf(stats["schedules"]["runs"][0]),
            (Keys{"table", "start", "end", "slots", "missing", "foreign"}));
}

// Both commands must report the same timing for the same frame. Records and stats frames are
// walked in step, but a headerless record has no stats entry and does not advance the position:
// with header, headerless, header, the third record is compared with stats frame 1, not 2.
TEST(StatsCommand, DecodeTimingMatchesTheStatsFrames) {
  const json stats = statsOfExample();
  CommandResult decode =
      runLindec({"decode", kExamples + "body_cluster.vcd", "--ldf", kExamples + "body_cluster.ldf",
                 "--format", "jsonl", "--layers", "2", "--timing"});
  ASSERT_EQ(decode.exitCode, 0) << decode.err;
  std::istringstream lines(decode.out);
  std::string line;
  size_t timed = 0;
  while (std::getline(lines, line)) {
    const json record = json::parse(line);
    if (record["type"] != "record") continue;
    // Bit 0x80 of the flags marks a response without a header; other bits may be set with it, as
    // in 0x84, so it is masked out.
    const bool headerless = (record["flags"].get<int>() & 0x80) != 0;
    ASSERT_EQ(record.contains("timing"), !headerless) << line;
    if (headerless) continue;
    // A timed record too many makes at() throw; one too few is caught by the count after the loop.
    const json& frame = stats["frames"].at(timed++);
    EXPECT_EQ(frame["index"], record["index"]);
    // Compares the complete object, key order included, not just selected figures.
    EXPECT_EQ(record["timing"], frame);
  }
  EXPECT_EQ(timed, stats["frames"].size());
}

TEST(StatsCommand, WorksWithoutAnLdf) {
  CommandResult result = runLindec({"stats", kExamples + "body_cluster.vcd", "--format", "json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const json stats = json::parse(result.out);
  // Has to hold before the first frame is indexed below.
  ASSERT_FALSE(stats["frames"].empty());
  // Frames are grouped from the layer-1 fields: no record index, no names,
  // no speed to compare with.
  EXPECT_TRUE(stats["frames"][0]["index"].is_null());
  EXPECT_TRUE(stats["frames"][0]["baudDeviation"].is_null());
  EXPECT_TRUE(stats["ids"][0]["name"].is_null());
  EXPECT_TRUE(stats["schedules"]["tables"].empty());
}

TEST(StatsCommand, TextHasATableForEachGroup) {
  CommandResult result =
      runLindec({"stats", kExamples + "body_cluster.vcd", "--ldf", kExamples + "body_cluster.ldf"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Headings with a line end must close their line; the others may have more text after them.
  for (const char* heading : {"Bus\n", "Identifiers", "Events\n", "Schedule tables\n",
                              "Run of Normal", "Run of Diagnostics", "Longest frames"}) {
    EXPECT_NE(result.out.find(heading), std::string::npos) << heading;
  }
  // The text form shows the identifier in hex: 0x10 is the frame with id 16.
  EXPECT_NE(result.out.find("0x10 BCM_Command"), std::string::npos);
  EXPECT_NE(result.out.find("wake-up"), std::string::npos);
}

// Each refusal must exit with 2 and put its message on standard error. --timing appears twice
// because it is refused for two reasons: stats does not take it at all, and decode takes it only
// with jsonl output.
TEST(StatsCommand, RefusesWhatDoesNotApply) {
  const std::string capture = kExamples + "body_cluster.vcd";
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"stats", capture, "--format", "jsonl"}, "--format is text or json, not 'jsonl'"},
      {{"stats", capture, "--timing"}, "--timing is a decode option"},
      {{"stats", capture, "--layers", "1"}, "--layers is a decode option"},
      {{"decode", capture, "--timing"}, "--timing adds to the records of --format jsonl"},
      {{"stats"}, "no capture file given"},
  };
  for (const auto& [args, message] : cases) {
    CommandResult result = runLindec(args);
    EXPECT_EQ(result.exitCode, 2) << message;
    // A substring search, so the command may print more around the message.
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace lindec::cli
