// Signal tables and the structured JSON of layers 2 and 3: the rows are the
// signals of the layer-3 records (one code path), with the documented
// columns and values, and layer-2 records name their flag bits.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lindec/records.h"
#include "tests/cli/run_shell.h"

namespace lindec::cli {
namespace {

using nlohmann::json;

// Runs the built command on one example capture and its LDF, and checks the output formats against
// each other and against fixed rows. The first test rebuilds the expected table from the layer-2
// and layer-3 JSON records and holds both table formats to it; the others pin literal rows, load
// the CSV in pandas and derive error names from flag bits. Every decode starts from this command
// prefix, whose $LINDEC is set by the script that runShell writes.
const std::string kExample =
    "$LINDEC decode " + shellQuoted(LINDEC_SOURCE_DIR "/examples/body_cluster.vcd") + " --ldf " +
    shellQuoted(LINDEC_SOURCE_DIR "/examples/body_cluster.ldf");

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line))
    out.push_back(line);
  return out;
}

// Keeps the order of the output, which matters for layer 2: layer-3 items refer to their records
// by position in this vector. A line that is not JSON throws and fails the test.
std::vector<json> records(const std::string& jsonl, int layer) {
  std::vector<json> out;
  for (const std::string& line : lines(jsonl)) {
    json j = json::parse(line);
    if (j["type"] == "record" && j["layer"] == layer) out.push_back(j);
  }
  return out;
}

// A table row as the JSON object of the signals-jsonl format.
json rowFromCsv(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ','))
    f.push_back(field);
  // getline yields no last field after a trailing comma: "a,b," gives two fields, so the empty
  // third is added here.
  if (!line.empty() && line.back() == ',') f.emplace_back();
  EXPECT_EQ(f.size(), 9u) << line;
  // The count check above does not stop the function, so the resize keeps f[8] in range for a
  // short row.
  f.resize(9);
  // An empty cell becomes null. Other cells are parsed as JSON numbers, which compare by value, so
  // 40 equals 40.0.
  auto number = [](const std::string& s) { return s.empty() ? json() : json::parse(s); };
  return {{"time_ns", std::stoll(f[0])},
          {"frame", f[1]},
          {"id", std::stoi(f[2])},
          {"signal", f[3]},
          {"raw", number(f[4])},
          {"value", number(f[5])},
          {"unit", f[6]},
          {"text", f[7]},
          {"error", std::stoi(f[8])}};
}

TEST(SignalTables, RowsAreTheSignalsOfTheLayer3Records) {
  const CommandResult jsonl = runShell(kExample + " --format jsonl");
  const CommandResult csv = runShell(kExample + " --format signals-csv");
  const CommandResult table = runShell(kExample + " --format signals-jsonl");
  ASSERT_EQ(jsonl.exitCode, 0) << jsonl.err;
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  ASSERT_EQ(table.exitCode, 0) << table.err;

  const std::vector<json> layer2 = records(jsonl.out, 2);
  std::vector<json> expected;
  bool emptySlot = false;
  for (const json& item : records(jsonl.out, 3)) {
    // An event-triggered header nobody answered is a frame without signals.
    if (item["frame"] == "DoorButtons" && item["signals"] == json::array()) emptySlot = true;
    // Null and an empty array differ: null items are skipped here, while an empty array passes on
    // and adds no rows.
    if (item["signals"].is_null()) continue;
    // An item's time and identifier are those of the first layer-2 record it was built from.
    const json& first = layer2.at(item["records"][0].get<size_t>());
    // Any one of the three bits marks every signal row of the item with error 1.
    const int error = item["flags"].get<int>() & (ItemError | PduBroken | PduSequenceError) ? 1 : 0;
    for (const json& s : item["signals"]) {
      expected.push_back({{"time_ns", first["start"]},
                          {"id", first["id"]},
                          {"signal", s["name"]},
                          {"raw", s["raw"]},
                          {"value", s["value"]},
                          {"unit", s["unit"]},
                          {"text", s["text"]},
                          {"error", error}});
    }
  }
  EXPECT_TRUE(emptySlot);
  const std::vector<std::string> csvLines = lines(csv.out);
  const std::vector<std::string> tableLines = lines(table.out);
  // Checked before the header is read and before size() - 1, which would wrap round on an empty
  // vector.
  ASSERT_FALSE(csvLines.empty());
  EXPECT_EQ(csvLines[0], "time_ns,frame,id,signal,raw,value,unit,text,error");
  ASSERT_EQ(csvLines.size() - 1, expected.size());
  ASSERT_EQ(tableLines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    json row = json::parse(tableLines[i]);
    // Compared while the row still has its frame, so the two table formats must agree on that
    // column as well.
    EXPECT_EQ(rowFromCsv(csvLines[i + 1]), row);
    row.erase("frame");  // the layer-3 record names an event-triggered frame, the row its answer
    EXPECT_EQ(row, expected[i]);
  }
}

TEST(SignalTables, ValuesOfEachEncodingKind) {
  const CommandResult csv = runShell(kExample + " --format signals-csv");
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  const std::vector<std::string> rows = lines(csv.out);
  // Matches whole lines, so a change in any column of a row fails the check.
  auto has = [&](const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  };
  // Logical with its text; physical with scale, offset and unit; BCD; ASCII;
  // a signal without an encoding keeps its raw value only.
  EXPECT_TRUE(has("104167,BCM_Command,16,LockRequest,1,1,,lock,0"));
  EXPECT_TRUE(has("104167,BCM_Command,16,InteriorLight,80,40,%,,0"));
  EXPECT_TRUE(has("6041667,DoorFL_Status,32,DoorFL_Temperature,130,25,degC,,0"));
  // Raw 33 is 0x21, whose BCD digits read as 21.
  EXPECT_TRUE(has("19687500,RainLight_Data,48,RainLight_SwVersion,33,21,,21,0"));
  // Raw 16708 is 0x4144; the low byte 0x44 is D and the high byte 0x41 is A, so the text starts
  // with the low byte. The value column stays empty.
  EXPECT_TRUE(has("19687500,RainLight_Data,48,RainLight_Variant,16708,,,DA,0"));
  EXPECT_TRUE(has("6041667,DoorFL_Status,32,DoorFL_RespErr,0,,,,0"));
  // The event-triggered frame's row names the frame that answered it.
  EXPECT_TRUE(has("43437500,DoorFL_Event,58,DoorFL_Button,1,1,,window up,0"));
  // A frame with a checksum error still shows its values, marked.
  EXPECT_TRUE(has("71875000,DoorFL_Status,32,DoorFL_WindowPos,100,50,%,,1"));
}

TEST(SignalTables, LoadInPandasAsTheReadmeShows) {
  if (!havePandas()) GTEST_SKIP() << "python3-pandas is not installed (make test installs it)";
  const CommandResult r =
      runShell(kExample +
               " --format signals-csv -o \"$TMP/signals.csv\" 2>/dev/null && cd \"$TMP\" && "
               "/usr/bin/python3 -c '\nimport pandas as pd\n"
               "df = pd.read_csv(\"signals.csv\")\n"
               "light = df[df.signal == \"InteriorLight\"].set_index(\"time_ns\")[\"value\"]\n"
               "print(list(df.columns)); print(light.tolist()); print(df.error.sum())'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(lines(r.out).at(0),
            "['time_ns', 'frame', 'id', 'signal', 'raw', 'value', 'unit', 'text', 'error']");
  EXPECT_EQ(lines(r.out).at(1).substr(0, 11), "[40.0, 40.0");
}

TEST(StructuredJson, Layer2RecordsNameTheirFlagBits) {
  struct Bit {
    int mask;
    int value;
    const char* name;
  };
  static const Bit kBits[] = {{0x01, 0x01, "framing"},      {0x02, 0x02, "parity"},
                              {0x04, 0x04, "incomplete"},   {0x08, 0x08, "undefined"},
                              {0x10, 0x10, "checksum"},     {0x60, 0x20, "et-no-frames"},
                              {0x60, 0x40, "et-pid-error"}, {0x60, 0x60, "et-not-associated"},
                              {0x80, 0x80, "headerless"}};
  const CommandResult r = runShell(kExample + " --layers 2 --format jsonl");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::set<std::string> seen;
  for (const json& record : records(r.out, 2)) {
    json names = json::array();
    for (const Bit& bit : kBits) {
      if ((record["flags"].get<int>() & bit.mask) != bit.value) continue;
      // A header no byte followed had no response, rather than a short one
      // (the example has no slave-response header nobody answered).
      const bool unanswered = bit.value == 0x04 && record["dataCount"] == 0;
      names.push_back(unanswered ? "no-response" : bit.name);
    }
    EXPECT_EQ(record["errors"], names) << record.dump();
    for (const auto& name : names)
      seen.insert(name);
  }
  // The example's faults reach most of the names.
  for (const char* name :
       {"framing", "parity", "incomplete", "no-response", "checksum", "headerless"})
    EXPECT_TRUE(seen.count(name)) << name;
}

}  // namespace
}  // namespace lindec::cli
