// `lindec decode` as users meet it: exit codes, messages and the JSON Lines
// stream, run as a separate process.
#include "cli/decode_command.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/csv.h"
#include "capture/sigrok.h"
#include "capture/vcd.h"
#include "lindec/records.h"
#include "synth/waveform_builder.h"
#include "tests/cli/run_lindec.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Bit time in nanoseconds: 1e9 / 19200 is about 52083.33. It stays a double so the fraction is not
// lost over many bits; 10 bits come to 520833.3 ns, and the schema test expects that as 520833.
constexpr double kBit19200 = 1e9 / 19200;

// Shared base of the tests below. A test writes its input into `dir_`, runs `lindec` on the path
// through runLindec, then examines the exit code, stderr and either the raw text or the records
// parsed by jsonLines. The expected counts and positions in those tests follow from the bytes that
// traffic() draws, so changing the waveform means recounting them.
class DecodeCommand : public testing::Test {
 protected:
  // Writes `content` byte for byte; binary mode keeps line ends untranslated. The stream is a
  // temporary, so it is flushed and closed at the end of its statement, before the path reaches
  // the process that reads it.
  std::string file(const std::string& name, const std::string& content) {
    std::string path = (dir_.path() / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Two frames at 19200 baud, the second with a dominant stop bit.
  static std::vector<host::Transition> traffic() {
    // The waveform yields 12 layer 1 records. The first frame gives 7: break, sync, PID, three
    // data bytes and the checksum. The second gives 5: break, sync, PID, 0x5A and 0x0F.
    synth::WaveformBuilder wave(kBit19200);
    const uint8_t data[] = {0x11, 0x22, 0x33};
    wave.idle(10).frame(0x10, data, synth::ChecksumModel::Enhanced).idle(8);
    // The header takes the PID byte as sent: 0x97 is identifier 0x17 with parity bits P0 = 0 and
    // P1 = 1, so its parity is right and the stop bit is the error put in here. The idle after the
    // dominant stop bit brings the line back to recessive; without it the start bit of 0x0F would
    // have no falling edge.
    wave.header(0x97).byte(0x5A, synth::StopBit::Dominant).idle(3).byte(0x0F);
    return wave.finish(10);
  }

  // The extension of `name` picks the writer, so a test chooses the capture format by file name
  // alone. With another extension no writer runs, `written` stays false and the expectation fails
  // with an empty message.
  std::string writeTraffic(const std::string& name) {
    std::string path = (dir_.path() / name).string();
    std::string error;
    bool written = false;
    if (name.ends_with(".vcd")) written = capture::writeVcd(path, traffic(), "lin", &error);
    if (name.ends_with(".csv")) written = capture::writeCsv(path, traffic(), "lin", &error);
    if (name.ends_with(".sr")) written = capture::writeSigrok(path, traffic(), 1000000000, &error);
    EXPECT_TRUE(written) << error;
    return path;
  }

  // Parses one JSON document per line. A line that is not valid JSON, an empty one included, makes
  // parse throw and so fails the test. ordered_json keeps the keys as they were written, which the
  // tests of key order depend on; plain json would sort them.
  static std::vector<ordered_json> jsonLines(const std::string& text) {
    std::vector<ordered_json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      lines.push_back(ordered_json::parse(line));
    return lines;
  }

  // GoogleTest builds a new fixture object for each test, so this member is constructed and
  // destroyed once per test.
  test_helpers::ScratchDir dir_;
};

// One refused command line and how it must be refused. `what` also becomes the test's name, and
// `message` need only occur somewhere in stderr, so a case can leave out parts that vary, such as
// the scratch directory.
struct BadInput {
  const char* what;
  std::vector<std::string> args;  // "@name" stands for the fixture file of that name
  const char* fixture;            // content of the fixture, or nullptr
  int exitCode;
  const char* message;
};

// DecodeCommand already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class DecodeCommandErrors : public DecodeCommand, public testing::WithParamInterface<BadInput> {};

// Builds the command line from the case, with the capture written only when an argument asks for
// it. That lets "no capture" and "missing file" run without one.
TEST_P(DecodeCommandErrors, NameTheProblemAndExitWithItsCode) {
  const BadInput& c = GetParam();
  std::vector<std::string> args = {"decode"};
  for (const std::string& arg : c.args) {
    if (arg == "@capture") {
      // A case with its own content gets exactly that text, for malformed captures; the others get
      // the valid traffic, so what is refused is the option and not the capture. Both are named
      // capture.vcd, which the messages "capture.vcd:" and "capture.vcd:6:" rely on.
      args.push_back(c.fixture ? file("capture.vcd", c.fixture) : writeTraffic("capture.vcd"));
    } else {
      args.push_back(arg);
    }
  }
  CommandResult result = runLindec(args);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  // Nothing may reach stdout on a refusal, even when the failure comes as late as a layer's
  // answer, so a program reading the stream gets no partial result.
  EXPECT_TRUE(result.out.empty()) << result.out;
}

// 300 characters, long enough for the composite configuration to be refused with "does not fit".
const std::string kLongName(300, 'n');

// Unusable arguments and unreadable files end with 2, a plug-in that refuses its entry point or
// fails a layer with 3. Some values sit just past a limit: 0x40 follows the last identifier 0x3F,
// and 3000000000 exceeds the int32 maximum 2147483647, so it must be rejected as typed and not
// wrapped to a negative number. In "time backwards" the sixth line of the fixture is "#5", after
// "#10" on the fourth, hence "capture.vcd:6".
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeCommandErrors,
    testing::Values(
        BadInput{"no capture", {}, nullptr, 2, "no capture file given"},
        BadInput{"unknown flag",
                 {"@capture", "--frobnicate"},
                 nullptr,
                 2,
                 "unknown option '--frobnicate'"},
        BadInput{"no threads",
                 {"@capture", "--threads", "0"},
                 nullptr,
                 2,
                 "--threads takes a whole number from 1 to 1024, not '0'"},
        BadInput{"threads not a number",
                 {"@capture", "--threads", "many"},
                 nullptr,
                 2,
                 "--threads takes a whole number from 1 to 1024, not 'many'"},
        BadInput{"missing file",
                 {"/nonexistent/capture.vcd"},
                 nullptr,
                 2,
                 "/nonexistent/capture.vcd: cannot open"},
        BadInput{"truncated vcd",
                 {"@capture"},
                 "$timescale 1ns $end\n$var wire 1 ! lin $end\n",
                 2,
                 "capture.vcd:"},
        BadInput{
            "time backwards",
            {"@capture"},
            "$timescale 1ns $end\n$var wire 1 ! lin $end\n$enddefinitions $end\n#10\n1!\n#5\n0!\n",
            2,
            "capture.vcd:6: time goes backwards"},
        BadInput{"unknown wire", {"@capture", "--channel", "rx"}, nullptr, 2, "capture.vcd"},
        BadInput{"bad format",
                 {"@capture", "--format", "xml"},
                 nullptr,
                 2,
                 "--format is text, jsonl, pcapng, signals-csv or signals-jsonl, not 'xml'"},
        BadInput{"bad layers", {"@capture", "--layers", "1,4"}, nullptr, 2, "--layers"},
        BadInput{"option without value",
                 {"@capture", "--option", "<ldf>"},
                 nullptr,
                 2,
                 "--option takes 'DESCRIPTOR=VALUE'"},
        BadInput{"unknown plug-in option",
                 {"@capture", "--option", "<speed>=3"},
                 nullptr,
                 2,
                 "the plug-in has no option '<speed>'"},
        BadInput{"value too long",
                 {"@capture", "--composite-config", kLongName},
                 nullptr,
                 2,
                 "does not fit"},
        BadInput{"not a number",
                 {"@capture", "--max-spike-time", "fast"},
                 nullptr,
                 2,
                 "takes nanoseconds from 0 to 10000000, not 'fast'"},
        BadInput{"int32 overflow",
                 {"@capture", "--jitter-sync-field-div", "3000000000"},
                 nullptr,
                 2,
                 "from 1 to 1000000, not '3000000000'"},
        BadInput{"missing plug-in",
                 {"@capture", "--plugin", "/nonexistent/liblindec.so"},
                 nullptr,
                 2,
                 "cannot load plug-in '/nonexistent/liblindec.so'"},
        BadInput{"missing ldf",
                 {"@capture", "--ldf", "/nonexistent/cluster.ldf"},
                 nullptr,
                 2,
                 "cannot read LDF '/nonexistent/cluster.ldf': No such file or directory"},
        BadInput{"directory as ldf",
                 {"@capture", "--ldf", LINDEC_SOURCE_DIR "/examples"},
                 nullptr,
                 2,
                 "/examples': it is a directory"},
        BadInput{"directory as capture",
                 {LINDEC_SOURCE_DIR "/examples"},
                 nullptr,
                 2,
                 "/examples: is a directory, not a capture file"},
        BadInput{"layer 2 without an ldf",
                 {"@capture", "--layers", "1,2"},
                 nullptr,
                 2,
                 "give --ldf FILE, or --ldf auto to infer the cluster from the capture"},
        BadInput{"layer 3 without an ldf",
                 {"@capture", "--view", "records", "--layers", "3"},
                 nullptr,
                 2,
                 "give --ldf FILE, or --ldf auto"},
        BadInput{"bad view", {"@capture", "--view", "table"}, nullptr, 2, "--view is frames or"},
        BadInput{"layers in the frame view",
                 {"@capture", "--view", "frames", "--layers", "1"},
                 nullptr,
                 2,
                 "--layers chooses what --view records prints"},
        BadInput{"identifier above 0x3F",
                 {"@capture", "--id", "0x10,0x40"},
                 nullptr,
                 2,
                 "--id takes frame identifiers 0x00 to 0x3F separated by commas, not '0x40'"},
        BadInput{"identifier not a number", {"@capture", "--id", "ten"}, nullptr, 2, "not 'ten'"},
        BadInput{"filter of json lines",
                 {"@capture", "--format", "jsonl", "--errors-only"},
                 nullptr,
                 2,
                 "JSON Lines keeps every record"},
        BadInput{"channel number beyond the wires",
                 {"@capture", "--channel", "3"},
                 nullptr,
                 2,
                 "no wire '3'; wires: 0 'top.lin'"},
        BadInput{"refusing entry point",
                 {"@capture", "--plugin", LINDEC_REFUSING_PLUGIN},
                 nullptr,
                 3,
                 "PROTO_Interface answered -1"},
        BadInput{"failing layer",
                 {"@capture", "--plugin", LINDEC_FAILING_PLUGIN},
                 nullptr,
                 3,
                 "layer 1 answered -2"}),
    [](const testing::TestParamInfo<BadInput>& info) {
      // GoogleTest accepts only letters, digits and underscores here, so "unknown flag" becomes
      // "unknown_flag". Names must also be unique: two cases whose `what` differs only in
      // punctuation would collide.
      std::string name = info.param.what;
      for (char& ch : name) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// Layer 1 of the JSON Lines stream, key by key and in order.
TEST_F(DecodeCommand, JsonLinesFollowTheDocumentedSchema) {
  CommandResult result = runLindec({"decode", writeTraffic("t.vcd"), "--format", "jsonl"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  auto lines = jsonLines(result.out);
  // Stops before the fixed positions 0 to 5 are indexed; the exact count is asserted further down,
  // before the records are read by position.
  ASSERT_GE(lines.size(), 8u);

  // The options in the order the stream must give them. "SHOWnoenc,HIDEnoenc" is a single
  // descriptor naming two alternatives, and its value is the one chosen.
  const char* descriptors[] = {
      "<channel>",     "<ldf>", "SHOWnoenc,HIDEnoenc", "<compositeConfig>", "<jitterSyncFieldDiv>",
      "<maxSpikeTime>"};
  for (size_t i = 0; i < 6; ++i) {
    const auto& option = lines[i];
    std::vector<std::string> keys;
    for (const auto& item : option.items())
      keys.push_back(item.key());
    // Comparing whole key lists catches a missing, added or moved key, which lookups by name would
    // not.
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "descriptor", "value", "source"}));
    EXPECT_EQ(option["type"], "option");
    EXPECT_EQ(option["descriptor"], descriptors[i]);
  }
  EXPECT_EQ(lines[0]["value"], "top.lin");  // the writer puts the wire in a scope
  EXPECT_EQ(lines[2]["value"], "SHOWnoenc");
  // No divisor was given on the command line, so the command derives one from the capture and
  // names that as the source, unlike the spike time, which reports "default".
  EXPECT_EQ(lines[4]["source"], "sample resolution");
  EXPECT_EQ(lines[5]["value"], 12800);
  EXPECT_EQ(lines[5]["source"], "default");

  // The records in time order, then each layer's result after its last.
  EXPECT_EQ(lines.back(), (ordered_json{{"type", "layer"}, {"layer", 1}, {"result", 12}}));
  // 6 options, 12 records and 1 layer result. Only layer 1 runs, as no LDF is given.
  ASSERT_EQ(lines.size(), 6u + 12u + 1u);
  std::vector<std::string> recordKeys = {"type", "layer", "index", "start",   "end",
                                         "kind", "flags", "value", "display", "spans"};
  for (size_t i = 6; i + 1 < lines.size(); ++i) {
    std::vector<std::string> keys;
    for (const auto& item : lines[i].items())
      keys.push_back(item.key());
    EXPECT_EQ(keys, recordKeys) << lines[i].dump();
    EXPECT_EQ(lines[i]["index"], i - 6);
  }
  const auto& breakRecord = lines[6];
  EXPECT_EQ(breakRecord["kind"], 0);
  EXPECT_EQ(breakRecord["display"], "breakfield");
  // A span is a pair of a style number and a piece of text; the pieces joined in order give the
  // display string.
  EXPECT_EQ(breakRecord["spans"], ordered_json::parse(R"([[1,"breakfield"]])"));
  EXPECT_EQ(breakRecord["start"], 520833);  // 10 bit times at 19200 baud, in ns
  // Record 10 is 0x5A: the first frame takes records 0 to 6, and the second header's break, sync
  // and PID take 7 to 9.
  const auto& badByte = lines[6 + 10];
  EXPECT_EQ(badByte["value"], 0x5A);
  EXPECT_EQ(badByte["flags"], 1);
  EXPECT_EQ(badByte["display"], "databyte: 0x5a   ERROR: stopbit!");
  EXPECT_EQ(badByte["spans"],
            ordered_json::parse(R"([[17,"databyte: "],[1,"0x5a"],[19,"   ERROR: stopbit!"]])"));
}

// Sets values in both ways the command offers, by named flags and by the general --option with a
// descriptor, and finds them at the same positions as in the schema test. The spike time arrives
// as text but must come out as the JSON number 5000.
TEST_F(DecodeCommand, UserValuesAreReportedAsSuch) {
  CommandResult result =
      runLindec({"decode", writeTraffic("t.csv"), "--format", "jsonl", "--jitter-sync-field-div",
                 "150", "--hide-noenc", "--option", "<maxSpikeTime>=5000"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  auto lines = jsonLines(result.out);
  EXPECT_EQ(lines[2]["value"], "HIDEnoenc");
  EXPECT_EQ(lines[2]["source"], "user");
  EXPECT_EQ(lines[4]["value"], 150);
  EXPECT_EQ(lines[4]["source"], "user");
  EXPECT_EQ(lines[5]["value"], 5000);
}

// The same traffic in each format decodes to the same records.
TEST_F(DecodeCommand, EveryFormatDecodesAlike) {
  std::vector<std::string> outputs;
  for (const char* name : {"t.vcd", "t.csv", "t.sr"}) {
    // Giving the divisor keeps it equal for the three files; left out, it would be derived from
    // each capture's sample resolution.
    CommandResult result = runLindec(
        {"decode", writeTraffic(name), "--format", "jsonl", "--jitter-sync-field-div", "200"});
    // ASSERT leaves the test at the first failing format, so `outputs` holds three entries when
    // they are compared below.
    ASSERT_EQ(result.exitCode, 0) << name << ": " << result.err;
    // Drop the option lines: the channel's name differs between formats.
    outputs.push_back(result.out.substr(result.out.find("{\"type\":\"layer\"")));
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(outputs[0], outputs[2]);
}

TEST_F(DecodeCommand, TextShowsOneLinePerRecordWithItsTimeInSeconds) {
  CommandResult result = runLindec({"decode", writeTraffic("t.vcd"), "--color", "never"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::istringstream lines(result.out);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  // The break's start of 520833 ns written in seconds.
  EXPECT_EQ(first, "0.000520833  L1  #0  breakfield");
  // Compared from "L1" onwards, which leaves the second record's time unchecked.
  EXPECT_EQ(second.substr(second.find("L1")), "L1  #1  syncfield");
  EXPECT_NE(result.out.find("databyte: 0x5a   ERROR: stopbit!"), std::string::npos);
  // With --color never, no escape character may appear anywhere in the output.
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);

  // The output is captured and not shown on a terminal, so colour has to be forced. Bold red
  // covers just the error span, its leading blanks included, and is reset right after it.
  CommandResult coloured = runLindec({"decode", writeTraffic("t.vcd"), "--color", "always"});
  EXPECT_NE(coloured.out.find("\x1b[1;31m   ERROR: stopbit!\x1b[0m"), std::string::npos);
}

// A signal without an encoding ends its piece in no blank; the text line
// still starts the next signal as a word of its own, while the JSON Lines
// display keeps the plug-in's text exactly.
TEST_F(DecodeCommand, TextSeparatesEverySignalAndJsonKeepsThePluginsText) {
  // Only Reverse has an encoding, and it lies between two signals without one, so the line shows
  // both kinds of transition: from an unencoded signal to the next, and from an encoded one to the
  // next.
  const std::string ldf = file("lamp.ldf", R"(
LIN_description_file;
LIN_protocol_version = "2.1";
LIN_language_version = "2.1";
LIN_speed = 19.2 kbps;
Nodes { Master: Body, 10 ms, 0.1 ms; Slaves: Lamp; }
Signals { Bit4: 1, 0, Body, Lamp; Reverse: 1, 0, Body, Lamp; Level: 2, 0, Body, Lamp; }
Frames { Lights: 0x10, Body, 1 { Bit4, 4; Reverse, 5; Level, 6; } }
Signal_encoding_types { OnOff { logical_value, 0, "off"; logical_value, 1, "on"; } }
Signal_representation { OnOff: Reverse; }
Node_attributes { Lamp { LIN_protocol = "2.1"; } }
)");
  synth::WaveformBuilder wave(kBit19200);
  // The single data byte 0x00 makes all three signals 0: Bit4 in bit 4, Reverse in bit 5 and Level
  // in bits 6 and 7. Reverse therefore reads "off".
  wave.idle(10).frame(0x10, std::vector<uint8_t>{0x00}, synth::ChecksumModel::Enhanced).idle(8);
  std::string capture = dir_.file("lamp.vcd");
  std::string error;
  ASSERT_TRUE(capture::writeVcd(capture, wave.finish(10), "lin", &error)) << error;

  const CommandResult text =
      runLindec({"decode", capture, "--ldf", ldf, "--layers", "3", "--color", "never"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // "off" already ends in a blank from the plug-in and must not get a second one; after "No
  // encoding defined!" the text view has to add it.
  EXPECT_NE(text.out.find("[Lights] Lights Bit4: No encoding defined! Reverse: off Level: No "
                          "encoding defined!\n"),
            std::string::npos)
      << text.out;
  const CommandResult json =
      runLindec({"decode", capture, "--ldf", ldf, "--layers", "3", "--format", "jsonl"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  bool found = false;
  for (const auto& line : jsonLines(json.out)) {
    // The type is tested first because other lines have no label, and operator[] on a const JSON
    // object is undefined for a key that is absent.
    if (line["type"] != "record" || line["label"] != "Lights") continue;
    found = true;
    EXPECT_EQ(line["display"],
              "LightsBit4: No encoding defined!Reverse: off Level: No encoding defined!");
  }
  // Without this the test would pass when no Lights record appeared and the loop compared nothing.
  EXPECT_TRUE(found) << json.out;
}

TEST_F(DecodeCommand, LayersOptionChoosesWhatIsPrinted) {
  const std::string examples = LINDEC_SOURCE_DIR "/examples/";
  CommandResult result =
      runLindec({"decode", examples + "body_cluster.vcd", "--ldf", examples + "body_cluster.ldf",
                 "--format", "jsonl", "--layers", "2"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // These searches run on the raw text, so they depend on "type" and "layer" being the first two
  // keys and on there being no blanks between them.
  EXPECT_EQ(result.out.find("\"type\":\"record\",\"layer\":1"), std::string::npos);
  EXPECT_EQ(result.out.find("\"type\":\"record\",\"layer\":3"), std::string::npos);
  EXPECT_NE(result.out.find("\"type\":\"record\",\"layer\":2"), std::string::npos);
  // Layer 1 still runs and reports its result; --layers holds back only its records.
  EXPECT_NE(result.out.find("{\"type\":\"layer\",\"layer\":1,\"result\":"), std::string::npos);
}

// Layer 2 of the JSON Lines stream on the bundled example, key by key.
TEST_F(DecodeCommand, JsonLinesCarryTheFramesOfLayerTwo) {
  const std::string examples = LINDEC_SOURCE_DIR "/examples/";
  CommandResult result =
      runLindec({"decode", examples + "body_cluster.vcd", "--ldf", examples + "body_cluster.ldf",
                 "--format", "jsonl", "--layers", "2"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<ordered_json> frames;
  bool logged = false;
  // Log lines are interleaved with the records, so they are told apart by type; at least one must
  // be present.
  for (const auto& line : jsonLines(result.out)) {
    if (line["type"] == "log") logged = true;
    if (line["type"] == "record") frames.push_back(line);
  }
  EXPECT_TRUE(logged);
  ASSERT_GT(frames.size(), 13u);

  const std::vector<std::string> keys = {
      "type",     "layer",  "index",     "start", "end",       "configGeneration",
      "flags",    "errors", "diagClass", "id",    "dataCount", "data",
      "checksum", "text",   "display",   "spans"};
  for (const auto& frame : frames) {
    std::vector<std::string> got;
    for (const auto& item : frame.items())
      got.push_back(item.key());
    EXPECT_EQ(got, keys) << frame.dump();
  }
  // The flags are compared with 0 and the data as decimals, since JSON has no hexadecimal: 0x05,
  // 0x50, 0xC8, 0x00 are 5, 80, 200, 0.
  const auto& first = frames[0];  // BCM_Command: 05 50 C8 00, enhanced checksum
  EXPECT_EQ(first["layer"], 2);
  EXPECT_EQ(first["id"], 0x10);
  EXPECT_EQ(first["flags"], 0);
  EXPECT_EQ(first["dataCount"], 4);
  EXPECT_EQ(first["data"], ordered_json::parse("[5,80,200,0]"));
  // The expected checksum is computed from the sent bytes. Identifier 0x10 has PID 0x50, and the
  // enhanced sum includes it: 0x50 + 0x05 + 0x50 + 0xC8 + 0x00 = 0x16D, the carry added back gives
  // 0x6E, and inverted that is 0x91.
  const uint8_t sent[] = {0x05, 0x50, 0xC8, 0x00};
  EXPECT_EQ(first["checksum"],
            synth::linChecksum(synth::ChecksumModel::Enhanced, synth::protectedId(0x10), sent));
  EXPECT_EQ(first["configGeneration"], 0);
  EXPECT_EQ(first["diagClass"], 0);
  EXPECT_TRUE(first["text"].is_null());
  EXPECT_EQ(first["display"], "ID: 0x10 (UF), 0x05, 0x50, 0xC8, 0x00");
  EXPECT_LT(first["start"], first["end"]);

  const auto& badChecksum = frames[12];
  EXPECT_EQ(badChecksum["flags"], ChecksumError);
  EXPECT_EQ(badChecksum["checksum"], 0);
  // 0xA1 carries identifier 0x21, whose correct PID is 0x61, so both parity bits are wrong. With a
  // parity error `id` holds the whole byte and can exceed 0x3F.
  const auto& badParity = frames[13];
  EXPECT_EQ(badParity["flags"], PidError);
  EXPECT_EQ(badParity["id"], 0xA1);  // the PID byte as received
  const auto& headerless = frames[14];
  EXPECT_EQ(headerless["flags"], Headerless);
  EXPECT_EQ(headerless["data"], ordered_json::parse("[2,0,92]"));
}

// Ctrl-C during a layer: the layer is asked to stop through pollCancel and
// the command ends with 130.
TEST_F(DecodeCommand, InterruptStopsTheRunningLayer) {
  std::string capture = writeTraffic("t.vcd");
  // The plug-in's layer creates this file when it starts, which tells the test that there is a
  // running layer to interrupt. The path goes through the environment, so it must be set before
  // the process is launched.
  const fs::path started = dir_.path() / "layer-started";
  setenv("LINDEC_TEST_STARTED_FILE", started.c_str(), 1);
  CommandResult result =
      runLindec({"decode", capture, "--plugin", LINDEC_WAITING_PLUGIN}, [&](pid_t pid) {
        // Waits up to 1000 times 10 ms, about 10 seconds, for the layer to start. The signal is
        // sent even if the file never appears, so that a plug-in that fails to report does not
        // leave the test waiting for good.
        for (int i = 0; i < 1000 && !fs::exists(started); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGINT);
      });
  // Keeps processes launched by later tests from inheriting the path.
  unsetenv("LINDEC_TEST_STARTED_FILE");
  EXPECT_EQ(result.exitCode, ExitInterrupted) << result.err;
  EXPECT_NE(result.err.find("interrupted"), std::string::npos);
}

// Layer 3 of the JSON Lines stream on the bundled example: the names of an
// item's frame and node come from the plug-in built with the command, also
// when --plugin names its file; another build of the decoder, though of the
// same code, may have another layout, so they stay null.
TEST_F(DecodeCommand, JsonLinesNameTheFrameAndNodeOfLayerThreeItems) {
  const std::string examples = LINDEC_SOURCE_DIR "/examples/";
  // Runs the example with the extra arguments and returns its layer 3 records. It uses EXPECT for
  // the exit code because ASSERT returns no value and so cannot be used in a function that returns
  // one; after a failure the callers' size checks stop the test.
  auto items = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"decode",   examples + "body_cluster.vcd",
                                     "--ldf",    examples + "body_cluster.ldf",
                                     "--format", "jsonl",
                                     "--layers", "3"};
    args.insert(args.end(), extra.begin(), extra.end());
    CommandResult result = runLindec(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<ordered_json> records;
    for (const auto& line : jsonLines(result.out)) {
      if (line["type"] == "record") records.push_back(line);
    }
    return records;
  };
  const std::vector<ordered_json> own = items({});
  ASSERT_GT(own.size(), 3u);
  const std::vector<std::string> keys = {"type",       "layer",   "index", "start",   "flags",
                                         "errorFrame", "frame",   "node",  "records", "label",
                                         "signals",    "display", "spans"};
  std::vector<std::string> got;
  for (const auto& item : own[1].items())
    got.push_back(item.key());
  EXPECT_EQ(got, keys);
  // The capture opens with an idle item that belongs to no frame, so the first real frame is item
  // 1.
  EXPECT_EQ(own[0]["label"], "IDLE");
  EXPECT_TRUE(own[0]["frame"].is_null());
  EXPECT_EQ(own[1]["frame"], "BCM_Command");  // the first frame of the capture
  EXPECT_TRUE(own[1]["node"].is_null());
  EXPECT_EQ(own[1]["records"], ordered_json::parse("[0]"));
  // Points at the first MasterReq item inside `own`, which is const and outlives the pointer.
  // Items without a frame hold null there, which compares unequal to the name.
  const ordered_json* request = nullptr;
  for (const auto& item : own) {
    if (item["frame"] == "MasterReq" && request == nullptr) request = &item;
  }
  ASSERT_NE(request, nullptr);
  EXPECT_EQ((*request)["node"], "DoorFL");  // the first request goes to NAD 0x10
  EXPECT_EQ((*request)["label"], "MasterReq");

  // Naming the same plug-in file explicitly must change nothing in any record, the names included.
  EXPECT_EQ(items({"--plugin", LINDEC_PLUGIN_PATH}), own);

  const std::vector<ordered_json> given = items({"--plugin", LINDEC_OTHER_DECODER_BUILD});
  // The equal count, together with the check on own.size(), makes item 1 valid in both lists.
  ASSERT_EQ(given.size(), own.size());
  for (const auto& item : given) {
    EXPECT_TRUE(item["frame"].is_null());
    EXPECT_TRUE(item["node"].is_null());
    EXPECT_TRUE(item["signals"].is_null());
  }
  // The display text is the plug-in's own output, so it survives where the names read from its
  // instance are null.
  EXPECT_EQ(given[1]["display"], own[1]["display"]);
  EXPECT_FALSE(own[1]["signals"].is_null());
}
}  // namespace
}  // namespace lindec::cli

namespace lindec::cli {
namespace {

// The change texts of layer 2 in the bundled example's node-configuration
// session: read from the plug-in built with the command, and null for
// another build of the decoder, whose instance layout is unknown.
TEST_F(DecodeCommand, JsonLinesCarryTheChangeTextsOfLayerTwo) {
  const std::string examples = LINDEC_SOURCE_DIR "/examples/";
  const std::vector<std::string> args = {"decode",   examples + "body_cluster.vcd",
                                         "--ldf",    examples + "body_cluster.ldf",
                                         "--format", "jsonl",
                                         "--layers", "2"};
  // Every confirmed change and its text, in order.
  auto changes = [](const std::string& out) {
    std::vector<ordered_json> found;
    for (const auto& line : jsonLines(out)) {
      // The type is tested first since only records carry diagClass. Responses with a null text
      // are kept, so the two builds can be compared by count.
      if (line["type"] == "record" && line["diagClass"] == ConfigResponse) found.push_back(line);
    }
    return found;
  };
  CommandResult own = runLindec(args);
  ASSERT_EQ(own.exitCode, 0) << own.err;
  std::vector<std::pair<uint32_t, std::string>> described;
  for (const auto& record : changes(own.out)) {
    // A response may have no text even from the matching plug-in; those are left out of the
    // described changes.
    if (!record["text"].is_null())
      described.emplace_back(record["configGeneration"], record["text"]);
  }
  // Each text is paired with the configuration generation of its record: the address change
  // carries 0 and the identifier change after it carries 1.
  EXPECT_EQ(described, (std::vector<std::pair<uint32_t, std::string>>{
                           {0, "'DoorFR' <- 0x12 (NAD)"},
                           {1, "'DoorFR_Status' <- 0x24,  'DoorFR_Event' disabled (IDs)"}}));

  std::vector<std::string> named = args;
  named.insert(named.end(), {"--plugin", LINDEC_OTHER_DECODER_BUILD});
  CommandResult other = runLindec(named);
  ASSERT_EQ(other.exitCode, 0) << other.err;
  const std::vector<ordered_json> undescribed = changes(other.out);
  // Both builds must find the same number of responses; otherwise the loop below could pass merely
  // because there was nothing to look at.
  EXPECT_EQ(undescribed.size(), changes(own.out).size());
  for (const auto& record : undescribed)
    EXPECT_TRUE(record["text"].is_null()) << record.dump();
}

// The module beside the command is what `lindec` loads by default. Its
// instance is read only when it is the module built with the command: a
// copy of the pair still gets the names, and the same place holding
// another build of the decoder gets none, though path and file name match.
TEST_F(DecodeCommand, TheDefaultPlugInIsKnownByItsBuildNotByItsPath) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("lindec-pair-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path program = dir / "lindec";
  fs::copy_file(LINDEC_PROGRAM_PATH, program, fs::copy_options::overwrite_existing);
  const std::string examples = LINDEC_SOURCE_DIR "/examples/";
  // The frame names of the layer-3 items of the bundled example.
  auto frameNames = [&](const char* plugin) {
    // The second call puts another build at the same path, so overwriting is required: copy_file
    // would otherwise report an error for the existing file. Each call replaces the module before
    // it starts the program, and the program has ended before the call returns.
    fs::copy_file(plugin, dir / "liblindec.so", fs::copy_options::overwrite_existing);
    // No --plugin is given, so the program takes the module beside it. Stderr is dropped to keep
    // messages out of the test's output.
    const std::string command = program.string() + " decode " + examples + "body_cluster.vcd" +
                                " --ldf " + examples + "body_cluster.ldf" +
                                " --format jsonl --layers 3 2>/dev/null";
    std::string out;
    // Reads to the end before pclose, as closing earlier could break the program's writes and
    // spoil its exit status. If popen fails, `out` stays empty and the size checks below catch it.
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
      EXPECT_EQ(pclose(pipe), 0);
    }
    std::vector<ordered_json> names;
    for (const auto& line : jsonLines(out)) {
      if (line["type"] == "record") names.push_back(line["frame"]);
    }
    return names;
  };
  const std::vector<ordered_json> own = frameNames(LINDEC_PLUGIN_PATH);
  ASSERT_GT(own.size(), 3u);
  EXPECT_EQ(own[1], "BCM_Command");
  const std::vector<ordered_json> replaced = frameNames(LINDEC_OTHER_DECODER_BUILD);
  // Both builds must give the same number of items, so the null check covers as many as were named
  // before.
  ASSERT_EQ(replaced.size(), own.size());
  for (const auto& name : replaced)
    EXPECT_TRUE(name.is_null());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lindec::cli
