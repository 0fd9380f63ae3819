// decode's text views on the bundled example: one line per frame by
// default with its item's signals apart, never an idle marker, and the
// --errors-only, --id and --quiet choices in both views.
#include "cli/frame_view.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lindec/records.h"
#include "tests/cli/run_lindec.h"
#include "tests/helpers/ldf_text.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec::cli {
namespace {

using nlohmann::json;

const std::string kExamples = LINDEC_SOURCE_DIR "/examples/";

std::vector<std::string> decodeExample(std::vector<std::string> extra, std::string* err = nullptr) {
  std::vector<std::string> args = {"decode",  kExamples + "body_cluster.vcd",
                                   "--ldf",   kExamples + "body_cluster.ldf",
                                   "--color", "never"};
  args.insert(args.end(), extra.begin(), extra.end());
  const CommandResult result = runLindec(args);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  if (err != nullptr) *err = result.err;
  return linesOf(result.out);
}

// The example's layer-2 records as JSON, and which of them an item marks
// as failed.
struct ExampleFrames {
  std::vector<json> frames;
  std::set<int> failedItems;
};

ExampleFrames exampleFrames() {
  const CommandResult result = runLindec({"decode", kExamples + "body_cluster.vcd", "--ldf",
                                          kExamples + "body_cluster.ldf", "--format", "jsonl"});
  ExampleFrames example;
  std::istringstream in(result.out);
  for (std::string line; std::getline(in, line);) {
    json record = json::parse(line);
    if (record["type"] != "record") continue;
    if (record["layer"] == 2) example.frames.push_back(record);
    if (record["layer"] == 3 && (record["flags"].get<int>() & 0x07) && !record["records"].empty())
      example.failedItems.insert(record["records"][0].get<int>());
  }
  return example;
}

std::string timeOf(const json& record) {
  char text[32];
  const int64_t ns = record["start"];
  std::snprintf(text, sizeof text, "%lld.%09lld", static_cast<long long>(ns / 1000000000),
                static_cast<long long>(ns % 1000000000));
  return text;
}

TEST(FrameView, OneLinePerFrameWithItsNameDataChecksumAndSignals) {
  const std::vector<std::string> lines = decodeExample({});
  EXPECT_EQ(lines.size(), exampleFrames().frames.size());
  EXPECT_EQ(lines[0],
            "0.000104167  0x10  BCM_Command     05 50 C8 00              cs 91  "
            "LockRequest: lock | MirrorFold: on | InteriorLight: 40 % | WindowCmdFL: 100 %");
  // Signals apart even where the display runs them together; one without
  // an encoding shows its raw value.
  EXPECT_NE(lines[1].find("DoorFL_RespErr: 0 | DoorFL_WindowPos: 50 %"), std::string::npos)
      << lines[1];
  // A diagnostic frame with its service, a failed one with its remarks.
  EXPECT_EQ(lines[10],
            "0.055833333  0x3C  MasterReq       10 06 B2 00 42 00 01 0D  cs E6  "
            "DiagFrame <-> DoorFL, SID: Read by Identifier req.");
  EXPECT_EQ(lines[12],
            "0.071875000  0x20  DoorFL_Status   02 64 82                 cs 00  error: checksum");
  // An event-triggered slot nobody answered is empty, not a fault.
  EXPECT_EQ(lines[3], "0.016354167  0x3A  DoorButtons     --                       cs --");
}

TEST(FrameView, NoViewPrintsIdleMarkers) {
  for (const char* view : {"frames", "records"}) {
    for (const std::string& line : decodeExample({"--view", view}))
      EXPECT_EQ(line.find("IDLE"), std::string::npos) << view << ": " << line;
  }
}

TEST(FrameView, ErrorsOnlyKeepsFramesWithAnErrorInBothViews) {
  const ExampleFrames example = exampleFrames();
  std::vector<std::string> expected;
  for (size_t i = 0; i < example.frames.size(); ++i) {
    // An item that fails with its frame's flags adds no fault of its own.
    const bool itemFault =
        example.failedItems.count(static_cast<int>(i)) && example.frames[i]["flags"] == 0;
    if (!example.frames[i]["errors"].empty() || itemFault)
      expected.push_back(timeOf(example.frames[i]));
  }
  ASSERT_FALSE(expected.empty());
  ASSERT_LT(expected.size(), example.frames.size());
  std::vector<std::string> shown;
  for (const std::string& line : decodeExample({"--errors-only"}))
    shown.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(shown, expected);

  // The records view keeps those frames with their fields and items.
  std::vector<std::string> frameLines;
  for (const std::string& line : decodeExample({"--view", "records", "--errors-only"})) {
    if (line.find("  L2  ") != std::string::npos)
      frameLines.push_back(line.substr(0, line.find(' ')));
  }
  EXPECT_EQ(frameLines, expected);
}

TEST(FrameView, IdKeepsTheFramesOfThoseIdentifiers) {
  const std::vector<std::string> lines = decodeExample({"--id", "0x21,58"});
  ASSERT_FALSE(lines.empty());
  size_t expected = 0;
  for (const json& frame : exampleFrames().frames) {
    const int flags = frame["flags"];
    expected +=
        (flags & (Headerless | PidError)) == 0 && (frame["id"] == 0x21 || frame["id"] == 0x3A);
  }
  EXPECT_EQ(lines.size(), expected);
  for (const std::string& line : lines) {
    const std::string id = line.substr(13, 4);
    EXPECT_TRUE(id == "0x21" || id == "0x3A") << line;
  }
  // The records view: the frames, the fields inside them, their items.
  const std::vector<std::string> records = decodeExample({"--view", "records", "--id", "0x21"});
  ASSERT_FALSE(records.empty());
  for (const std::string& line : records) {
    if (line.find("  L2  ") != std::string::npos) {
      EXPECT_NE(line.find("ID: 0x21"), std::string::npos) << line;
    }
    if (line.find("  L3  ") != std::string::npos) {
      EXPECT_TRUE(line.find("DoorFR_Status") != std::string::npos ||
                  line.find("ID: 0x21") != std::string::npos)
          << line;
    }
  }
}

TEST(FrameView, QuietDropsTheNotesAndTheLogOfACleanLoad) {
  std::string err;
  decodeExample({}, &err);
  EXPECT_NE(err.find("lindec: note:"), std::string::npos);
  EXPECT_NE(err.find("LDFParser: EOF reached"), std::string::npos);
  decodeExample({"--quiet"}, &err);
  EXPECT_EQ(err, "");
}

// A sensor whose signals have no encoding, a decimal scale and whole ones.
const std::string kSensorLdf = test_helpers::ldfWithPreamble(R"(Nodes {
  Master: Body, 10 ms, 0.1 ms;
  Slaves: Sensor;
}
Signals {
  Plain: 8, 0, Sensor, Body;
  Tenths: 8, 0, Sensor, Body;
  Doubled: 8, 0, Sensor, Body;
}
Frames {
  SensorData: 0x2A, Sensor, 3 { Plain, 0; Tenths, 8; Doubled, 16; }
}
Signal_encoding_types {
  TenthsEncoding { physical_value, 0, 255, 0.1, 0, "V"; }
  DoubledEncoding { physical_value, 0, 255, 2, 1; }
}
Signal_representation {
  TenthsEncoding: Tenths;
  DoubledEncoding: Doubled;
}
)");

// Signal values in the frame view: a signal without an encoding as its raw
// value, a physical one at the resolution of its scale and offset (0.3, not
// the 0.30000000000000004 of 3 x 0.1, and whole for whole ones), as the
// signal tables give them.
TEST(FrameView, SignalValuesAreRawOrAtTheEncodingsResolution) {
  const test_helpers::ScratchDir scratch;
  const std::string ldf = scratch.write("sensor.ldf", kSensorLdf);
  const std::string capture = scratch.file("sensor.vcd");
  const std::string script = scratch.write("sensor.lin", "frame 0x2A 03 03 03\n");
  ASSERT_EQ(runLindec({"synth", script, "-o", capture, "--ldf", ldf}).exitCode, 0);

  auto decode = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"decode", capture, "--ldf", ldf, "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    const CommandResult result = runLindec(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return linesOf(result.out);
  };
  std::vector<std::string> lines = decode({});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("cs 8C  Plain: 3 | Tenths: 0.3 V | Doubled: 7"), std::string::npos)
      << lines[0];
  // What the decoder leaves out stays out.
  lines = decode({"--hide-noenc"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("cs 8C  Tenths: 0.3 V | Doubled: 7"), std::string::npos) << lines[0];
  // The tables give the same numbers.
  lines = decode({"--format", "signals-csv"});
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[1].find(",Plain,3,,,,0"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(",Tenths,3,0.3,V,,0"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find(",Doubled,3,7,,,0"), std::string::npos) << lines[3];
}

// An inferred cluster knows nothing of an identifier nobody answered: the
// command names it, and its headers have no response rather than a
// response short of a length made up for them.
TEST(FrameView, AnInferredClusterNamesTheIdentifiersNeverAnswered) {
  const test_helpers::ScratchDir scratch;
  const std::string capture = scratch.file("quiet.vcd");
  const std::string script =
      scratch.write("quiet.lin", "frame 0x2A 03\nheader 0x11\nheader 0x3D\nframe 0x2A 04\n");
  ASSERT_EQ(runLindec({"synth", script, "-o", capture}).exitCode, 0);
  const CommandResult result = runLindec({"decode", capture, "--ldf", "auto", "--quiet"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The slave response's length and model are LIN's, never unknown.
  EXPECT_NE(result.err.find("never answered, so of unknown length and checksum model: 0x11 ("),
            std::string::npos)
      << result.err;
  const std::vector<std::string> lines = linesOf(result.out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("cs 92  Frame_0x2A_b0: 3"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("  cs --  error: no response"), std::string::npos) << lines[1];
  EXPECT_EQ(result.out.find("missing"), std::string::npos) << result.out;
  // Writing the cluster out says the same.
  const CommandResult written =
      runLindec({"ldf", "--infer", capture, "-o", scratch.file("quiet.ldf")});
  ASSERT_EQ(written.exitCode, 0) << written.err;
  EXPECT_NE(written.err.find("unknown length and checksum model (a comment says so): 0x11\n"),
            std::string::npos)
      << written.err;
}

// The remarks of records the traffic tests cannot all place: several
// faults at once, and a frame whose length the view does not know (a
// plug-in of unknown layout gives no LDF).
TEST(FaultRemarks, NameEachFaultAndHowFarAResponseCame) {
  struct Case {
    uint8_t flags;
    uint16_t dataCount;
    uint8_t id;
    uint32_t length;
    const char* remarks;
  };
  const Case cases[] = {
      {Incomplete, 2, 0x10, 4, "error: incomplete, 2 of 4 bytes"},
      {Incomplete, 4, 0x10, 4, "error: incomplete, no checksum"},
      {Incomplete, 3, 0x10, 0, "error: incomplete, 3 bytes, no checksum"},
      {Incomplete, 0, 0x10, 4, "error: no response"},
      {Incomplete | PhysicalBitError, 0, 0x10, 0, "error: framing; error: no response"},
      {Incomplete, 0, 0x3D, 8, ""},  // a slave with nothing to send
      {PhysicalBitError | ChecksumError, 2, 0x10, 2, "error: framing; error: checksum"},
      {Headerless | PhysicalBitError, 1, 0, 0, "error: framing; error: headerless"},
      {EtFrameNotAssociated, 2, 0x3A, 2, "error: et not associated"},
      {0, 0, 0x3A, 2, ""},  // an event-triggered slot no node had news for
  };
  for (const Case& c : cases) {
    Layer2Record record{};
    record.flags = c.flags;
    record.dataCount = c.dataCount;
    record.id = c.id;
    EXPECT_EQ(faultRemarks(record, c.length), c.remarks) << int(c.flags) << " " << c.dataCount;
  }
}

TEST(SeparateSignals, CutsTheTextAtEachSignalName) {
  struct Case {
    const char* text;
    std::vector<std::string> signals;
    const char* separated;
  };
  const Case cases[] = {
      {"A: 1 B: on ", {"A", "B"}, "A: 1 | B: on"},
      {"A: No encoding defined!B: 2 % ", {"A", "B"}, "A: No encoding defined! | B: 2 %"},
      // A hidden signal is not in the text; a value may hold spaces and colons.
      {"A: window up C: x: y ", {"A", "B", "C"}, "A: window up | C: x: y"},
      // A name inside a longer one is found only after it.
      {"WaterTemp: 3 Temp: 4 ", {"WaterTemp", "Temp"}, "WaterTemp: 3 | Temp: 4"},
      {"no signal here", {"A"}, "no signal here"},
      {"", {"A"}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(separateSignals(c.text, c.signals), c.separated) << c.text;
}

}  // namespace
}  // namespace lindec::cli
