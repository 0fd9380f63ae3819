// Each kind of fault, placed by the synthesiser after one good frame, as
// every view names and counts it: the frame view's remark, JSON's error
// names, the statistics' column, pcapng's error bits and the report's
// count. A header nobody answered is a missing response, apart from one
// that broke off; the headers LIN lets go unanswered are no fault anywhere.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_lindec.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec::cli {
namespace {

using nlohmann::json;

const std::string kLdf = LINDEC_SOURCE_DIR "/examples/body_cluster.ldf";
// Sets the bit time before the line under test.
constexpr const char* kGoodFrame = "frame 0x10 05 50 C8 00\n";

struct FaultCase {
  const char* line;     // the script line of the faulty traffic
  const char* remarks;  // the frame view's text after the checksum column
  std::vector<std::string> errors;
  const char* statsColumn;  // the identifier's error count that grows; null for none
  int id;
};

const FaultCase kCases[] = {
    {"frame 0x20 02 64 82 checksum=0x00", "error: checksum", {"checksum"}, "checksum", 0x20},
    {"header 0x20 parity=bad", "error: parity", {"parity"}, "parity", 0x20},
    {"header 0x20", "error: no response", {"no-response"}, "no-response", 0x20},
    {"frame 0x30 00 10 27 21 44 41 00 truncate=2",
     "error: incomplete, 2 of 7 bytes",
     {"incomplete"},
     "incomplete",
     0x30},
    {"frame 0x10 00 50 64 00 nochecksum",
     "error: incomplete, no checksum",
     {"incomplete"},
     "incomplete",
     0x10},
    {"frame 0x21 03 00 stop=dominant@checksum", "error: framing", {"framing"}, "framing", 0x21},
    {"header 0x05", "error: undefined", {"undefined"}, "undefined", 0x05},
    {"bytes 01 02 03", "error: headerless", {"headerless"}, nullptr, -1},
    // The answer of an event-triggered frame must carry one of its frames'
    // protected identifiers: 0x50 is BCM_Command's, 0x01 none at all.
    {"frame 0x3A 50 01", "error: et not associated", {"et-not-associated"}, nullptr, 0x3A},
    {"frame 0x3A 01 01", "error: et pid error", {"et-pid-error"}, nullptr, 0x3A},
    // Silence LIN expects: no node had news for the event-triggered slot,
    // and no slave had a diagnostic answer to give.
    {"header 0x3A", "", {}, nullptr, 0x3A},
    {"header 0x3D", "", {}, nullptr, 0x3D},
};

// The frame view's remarks and item text: whatever follows the checksum.
std::string afterChecksum(const std::string& line) {
  const size_t at = line.find("  cs ");
  return at == std::string::npos || at + 9 > line.size() ? "" : line.substr(at + 9);
}

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.line;
}

class FaultViews : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    const std::string script =
        scratch_.write("fault.lin", kGoodFrame + std::string(GetParam().line) + "\nidle 20\n");
    capture_ = scratch_.file("fault.vcd");
    const CommandResult synth = runLindec({"synth", script, "-o", capture_, "--ldf", kLdf});
    ASSERT_EQ(synth.exitCode, 0) << synth.err;
  }
  CommandResult run(std::vector<std::string> args) {
    args.insert(args.begin() + 1, capture_);
    args.insert(args.end(), {"--ldf", kLdf});
    if (args[0] != "report") args.emplace_back("--quiet");
    CommandResult result = runLindec(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result;
  }

  test_helpers::ScratchDir scratch_;
  std::string capture_;
};

TEST_P(FaultViews, FrameViewRemarksStartWithError) {
  const FaultCase& c = GetParam();
  const std::vector<std::string> lines = linesOf(run({"decode", "--color", "never"}).out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(afterChecksum(lines[1]), c.remarks) << lines[1];
  // Only the faulty frame is kept by --errors-only, and grep finds it by "error".
  const std::vector<std::string> kept = linesOf(run({"decode", "--errors-only"}).out);
  EXPECT_EQ(kept.size(), c.errors.empty() ? 0u : 1u);
  EXPECT_EQ(lines[1].find("error") != std::string::npos, !c.errors.empty());
}

TEST_P(FaultViews, JsonNamesTheFaults) {
  const FaultCase& c = GetParam();
  std::vector<json> frames;
  for (const std::string& line : linesOf(run({"decode", "--format", "jsonl"}).out)) {
    const json record = json::parse(line);
    if (record["type"] == "record" && record["layer"] == 2) frames.push_back(record);
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0]["errors"], json::array());
  EXPECT_EQ(frames[1]["errors"], json(c.errors)) << frames[1].dump();
}

TEST_P(FaultViews, StatsCountEachKindInItsOwnColumn) {
  const FaultCase& c = GetParam();
  const json stats = json::parse(run({"stats", "--format", "json"}).out);
  const bool counted = c.statsColumn != nullptr;
  EXPECT_EQ(stats["bus"]["errors"], !c.errors.empty() && c.id >= 0 ? 1 : 0);
  for (const json& id : stats["ids"]) {
    for (const auto& [column, count] : id["errors"].items()) {
      const bool grows = counted && id["id"] == c.id && column == c.statsColumn;
      EXPECT_EQ(count, grows ? 1 : 0) << "0x" << std::hex << id["id"].get<int>() << " " << column;
    }
  }
}

TEST_P(FaultViews, ReportCountsTheFaultyFrames) {
  const FaultCase& c = GetParam();
  const std::string page = scratch_.file("fault.html");
  run({"report", "-o", page, "--progress", "never"});
  const std::string html = readWhole(page);
  const std::string count = c.errors.empty() ? "0" : "1";
  EXPECT_NE(html.find("data-errors=\"" + count + "\""), std::string::npos);
  // The page names the kinds as JSON does.
  for (const std::string& name : c.errors)
    EXPECT_NE(html.find("{\"name\":\"" + name + "\""), std::string::npos) << name;
}

// The error bits of each LIN frame message in a pcapng stream, in order.
std::vector<uint8_t> pcapngErrorBits(const std::string& stream) {
  constexpr size_t kEnhancedPacket = 6, kPacketData = 28, kErrorByte = 7;
  std::vector<uint8_t> bits;
  size_t at = 0;
  while (at + 12 <= stream.size()) {
    uint32_t type = 0, length = 0;
    std::memcpy(&type, stream.data() + at, 4);
    std::memcpy(&length, stream.data() + at + 4, 4);
    if (length < 12 || at + length > stream.size()) break;
    const size_t message = at + kPacketData;
    // Frame messages only (type 0 in bits 2-3): a go-to-sleep event has none.
    if (type == kEnhancedPacket && message + kErrorByte < at + length &&
        ((static_cast<uint8_t>(stream[message + 4]) >> 2) & 3) == 0) {
      bits.push_back(static_cast<uint8_t>(stream[message + kErrorByte]));
    }
    at += length;
  }
  return bits;
}

// pcapng marks exactly the frames the other views count, where its format
// has a bit for the fault: event-triggered answers have none, and bytes
// without a header are no LIN message.
TEST_P(FaultViews, PcapngMarksTheSameFrames) {
  const FaultCase& c = GetParam();
  const std::vector<uint8_t> bits =
      pcapngErrorBits(run({"decode", "--format", "pcapng", "-o", "-"}).out);
  const bool hasBit =
      !c.errors.empty() && c.errors[0].rfind("et-", 0) != 0 && c.errors[0] != "headerless";
  size_t marked = 0;
  for (uint8_t b : bits)
    marked += b != 0;
  EXPECT_EQ(marked, hasBit ? 1u : 0u) << c.line;
}

INSTANTIATE_TEST_SUITE_P(EachKind, FaultViews, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           std::string name;
                           for (const char* c = info.param.line; *c != '\0'; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

}  // namespace
}  // namespace lindec::cli
