// Several buses of one capture: each bus's lines, records, signal values,
// packets and statistics are those of a one-bus decode of its channel, in
// one stream in time order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "synth/frame_script.h"
#include "synth/script_renderer.h"
#include "tests/cli/run_lindec.h"
#include "tests/cli/run_shell.h"

namespace lindec::cli {
namespace {

namespace fs = std::filesystem;

// The LDF that the tests pair with whichever bus they give one, the random ones included. The path
// is joined at compile time, so the macro has to expand to a string literal.
const std::string kLdf = LINDEC_SOURCE_DIR "/examples/body_cluster.ldf";

// A bus: the example's script or random frames, at its own rate.
struct BusLine {
  std::string name;
  // Bits per second. Buses of one capture may differ here, as each is rendered by itself before
  // its transitions are merged.
  double baud;
  size_t randomFrames;  // 0: the example's script
  // Passed to the renderer for every bus; the buses of kFourBuses have different seeds so that
  // their random frames differ.
  uint64_t seed;
};

// Renders one bus to its level changes. With random frames asked for, the script stays empty and
// the renderer is told how many frames to make; otherwise the example file is parsed into it. A
// failed parse or render is recorded as a test failure but does not stop the caller, which goes on
// with whatever was rendered.
std::vector<host::Transition> renderBus(const BusLine& bus) {
  synth::FrameScript script;
  std::string error;
  if (bus.randomFrames == 0) {
    std::ifstream in(LINDEC_SOURCE_DIR "/examples/body_cluster.lin");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(synth::parseFrameScript(text.str(), "body_cluster.lin", &script, &error)) << error;
  }
  synth::RenderOptions options;
  options.baud = bus.baud;
  options.randomFrames = bus.randomFrames;
  options.seed = bus.seed;
  synth::RenderedScript rendered;
  EXPECT_TRUE(synth::renderScript(script, options, &rendered, &error)) << error;
  return rendered.transitions;
}

// The buses side by side as a CSV of transitions, one column each (and a
// quiet one that never changes).
void writeCapture(const std::string& path, const std::vector<BusLine>& buses) {
  // Only the keys matter: the map serves as the sorted union of all the buses' transition times,
  // so that each time gives one row however many buses change at it. The mapped vectors stay
  // empty.
  std::map<int64_t, std::vector<int>> rows;
  std::vector<std::vector<host::Transition>> lines;
  for (const BusLine& bus : buses)
    lines.push_back(renderBus(bus));
  for (size_t k = 0; k < lines.size(); ++k)
    for (const host::Transition& t : lines[k])
      rows[t.time];
  // One cursor per bus into its transitions. It only moves forward, which works because the rows
  // are visited in rising time and relies on each bus's transitions being in time order.
  std::vector<size_t> next(lines.size(), 0);
  // A bus that has not changed yet is written as 1, the recessive level at which a LIN bus idles.
  std::vector<int> level(lines.size(), 1);
  std::ofstream out(path);
  out << "time_ns";
  for (const BusLine& bus : buses)
    out << ',' << bus.name;
  out << ",quiet\n";
  for (const auto& [time, unused] : rows) {
    out << time;
    for (size_t k = 0; k < lines.size(); ++k) {
      // Takes every change of this bus up to the row's time, so the last one wins if several share
      // a time. If one bus changes at 0 and 100 and another at 50, the rows are 0, 50 and 100, and
      // the first bus repeats at 50 the level it took at 0.
      while (next[k] < lines[k].size() && lines[k][next[k]].time <= time)
        level[k] = lines[k][next[k]++].level ? 1 : 0;
      out << ',' << level[k];
    }
    out << ",1\n";
  }
}

// The lines of bus `name` in a multi-bus output, with its mark taken out.
std::string busLines(const std::string& out, const std::string& format, const std::string& name,
                     size_t width) {
  // Each format carries the bus's name in another place, so each branch finds the mark, skips
  // lines of other buses and cuts out the mark with one separator. What is left should equal the
  // one-bus output byte for byte. `width` is used by the text format alone and must be the length
  // of the longest bus name in the run, since a longer `name` would be cut short by the resize.
  std::string kept;
  std::string column = name;
  column.resize(width, ' ');
  for (const std::string& line : linesOf(out)) {
    std::string mark;
    if (format == "jsonl" || format == "signals-jsonl") {
      // The closing quote is part of the mark, so a name that merely begins with `name` does not
      // match.
      mark = "\"bus\":\"" + name + "\"";
      const size_t at = line.find(mark);
      if (at == std::string::npos) continue;
      std::string one = line;
      // One comma has to go with the mark to leave valid JSON. In jsonl it is the character before
      // the mark; in signals-jsonl it is the one after, so {"bus":"body","x":1} becomes {"x":1}.
      one.erase(format == "jsonl" ? at - 1 : at, mark.size() + 1);
      kept += one + "\n";
    } else if (format == "signals-csv") {
      // The bus is the second field, straight after the first comma. With name "body", the row
      // 12,body,5 has its comma at 2, keeps "12," and resumes at 2 + 2 + 4 = 8, giving 12,5. A
      // header row is dropped here, as its second field is no bus's name.
      const size_t comma = line.find(',');
      if (line.compare(comma + 1, name.size() + 1, name + ",") != 0) continue;
      kept += line.substr(0, comma + 1) + line.substr(comma + 2 + name.size()) + "\n";
    } else {
      // The first double space ends the leading column, and the padded name and two more spaces
      // follow. With width 5, "T  body   X" has the gap at 1, keeps "T  " and resumes at 1 + 4 + 5
      // = 10, giving "T  X".
      const size_t at = line.find("  ");
      if (line.compare(at + 2, column.size() + 2, column + "  ") != 0) continue;
      kept += line.substr(0, at + 2) + line.substr(at + 4 + column.size()) + "\n";
    }
  }
  return kept;
}

// Gives each test a scratch folder. The tests follow one pattern: put a capture there with
// writeCapture or `lindec synth`, run lindec once with several --bus options, run it again with
// --channel for each bus, and compare the two. The one-bus run is the reference, so these tests
// hold the two forms equal and do not check the decode itself.
class BusDecode : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    // Tests within one process can share the name, because TearDown removes the folder before the
    // next test makes it again.
    dir_ = fs::temp_directory_path() / ("lindec-buses-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// Order matters: tests that need two buses take the first two, which pairs the scripted bus with a
// random one at the same rate. The other two add different rates.
const std::vector<BusLine> kFourBuses = {{"body", 19200, 0, 1},
                                         {"doors", 19200, 300, 2},
                                         {"seats", 10417, 200, 3},
                                         {"roof", 9600, 150, 4}};

// Runs the merged decode once for each bus count and format, then one plain decode per bus: 5 x (1
// + 2) runs for two buses and 5 x (1 + 4) for four, 40 in all.
TEST_F(BusDecode, EachBusDecodesAsItsChannelAloneInEveryFormat) {
  for (size_t count : {2u, 4u}) {
    const std::vector<BusLine> buses(kFourBuses.begin(), kFourBuses.begin() + count);
    const std::string capture = path("c" + std::to_string(count) + ".csv");
    writeCapture(capture, buses);
    // The text format pads every name to the longest one in the run; here that is 5, so "body" and
    // "roof" get one space of padding.
    size_t width = 0;
    for (const BusLine& bus : buses)
      width = std::max(width, bus.name.size());
    // The first word of each entry is the value of --format and any others are further options.
    // That is why both argument lists end in "--format" before the entry is appended.
    for (const std::vector<std::string>& format : {std::vector<std::string>{"text"},
                                                   {"text", "--view", "records"},
                                                   {"jsonl"},
                                                   {"signals-csv"},
                                                   {"signals-jsonl"}}) {
      // Only the merged run gets --window; the one-bus run below does not. The comparison
      // therefore also demands that the window leave each bus's lines as they are without it.
      std::vector<std::string> multi = {"decode", capture, "--window", "5", "--format"};
      multi.insert(multi.end(), format.begin(), format.end());
      for (const BusLine& bus : buses)
        multi.insert(multi.end(), {"--bus", bus.name + ":" + kLdf});
      const CommandResult all = runLindec(multi);
      ASSERT_EQ(all.exitCode, 0) << all.err;
      for (const BusLine& bus : buses) {
        std::vector<std::string> one = {"decode", capture, "--channel", bus.name,
                                        "--ldf",  kLdf,    "--format"};
        one.insert(one.end(), format.begin(), format.end());
        const CommandResult alone = runLindec(one);
        ASSERT_EQ(alone.exitCode, 0) << alone.err;
        std::string expected = alone.out;
        // The one-bus table starts with its header row, which busLines has no counterpart for, so
        // it is cut off here.
        if (format[0] == "signals-csv") expected = expected.substr(expected.find('\n') + 1);
        // Comparing whole strings also checks the order of the lines within a bus, not just which
        // lines are there.
        EXPECT_EQ(busLines(all.out, format[0], bus.name, width), expected)
            << count << " buses, " << format[0] << (format.size() > 1 ? " records" : "") << ", bus "
            << bus.name;
      }
    }
  }
}

// The expected text is filtered from the full merged output and keeps the bus marks, so --only-bus
// must drop lines without changing those it keeps.
TEST_F(BusDecode, OnlyBusKeepsTheLinesOfTheBusesNamed) {
  writeCapture(path("c.csv"), {{"body", 19200, 0, 1}, {"doors", 10417, 100, 2}});
  const std::vector<std::string> buses = {"--bus", "body:" + kLdf, "--bus", "doors:" + kLdf};
  std::vector<std::string> both = {"decode", path("c.csv")};
  both.insert(both.end(), buses.begin(), buses.end());
  std::vector<std::string> only = both;
  only.insert(only.end(), {"--only-bus", "doors"});
  const CommandResult all = runLindec(both);
  const CommandResult doors = runLindec(only);
  ASSERT_EQ(doors.exitCode, 0) << doors.err;
  std::string expected;
  // "doors" is the longer of the two names and so has no padding; the two spaces on each side are
  // the column gaps.
  for (const std::string& line : linesOf(all.out))
    if (line.find("  doors  ") != std::string::npos) expected += line + "\n";
  EXPECT_EQ(doors.out, expected);
  // Without this, two empty outputs would count as a match.
  EXPECT_FALSE(expected.empty());
}

// Eight buses written by the synthesiser into one sigrok session, at four
// rates, with the example's faults on some and random frames on others, an
// LDF, the inferred cluster or none: each decodes as its probe alone.
TEST_F(BusDecode, EightSynthesisedBusesDecodeAsTheirProbesAlone) {
  const char* bauds[] = {"19200", "10417", "9600", "19200", "2400", "19200", "10417", "9600"};
  std::vector<std::string> synth = {
      "synth", "-o", path("eight.sr"), "--samplerate", "500kHz", "--random", "40", "--seed", "3"};
  for (int k = 0; k < 8; ++k) {
    const std::string script = path("bus" + std::to_string(k) + ".lin");
    // The stream closes at the end of each pass, so every script is complete on disk before synth
    // reads them after the loop.
    std::ofstream out(script);
    out << "baud " << bauds[k] << "\n";
    // Buses 0, 3 and 6 (LIN1, LIN4 and LIN7) get the example's script after their baud line; the
    // others hold nothing but the baud line.
    if (k % 3 == 0) {
      std::ifstream example(LINDEC_SOURCE_DIR "/examples/body_cluster.lin");
      std::stringstream text;
      text << example.rdbuf();
      out << text.str();
    }
    synth.insert(synth.end(), {"--bus-script", "LIN" + std::to_string(k + 1) + "=" + script});
  }
  const CommandResult made = runLindec(synth);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // Indexed like `bauds`. An empty string means that the bus is given no LDF, and "auto" asks for
  // the inferred cluster.
  const std::string ldfs[] = {kLdf, "", "auto", kLdf, kLdf, "", kLdf, "auto"};
  for (const std::string& format : {std::string("text"), std::string("jsonl")}) {
    std::vector<std::string> args = {"decode", path("eight.sr"), "--format", format};
    for (int k = 0; k < 8; ++k) {
      const std::string name = "LIN" + std::to_string(k + 1);
      // Without an LDF the colon has to go too: "NAME:" is an error, as
      // BadSpecificationsAreRefused checks.
      args.insert(args.end(), {"--bus", ldfs[k].empty() ? name : name + ":" + ldfs[k]});
    }
    const CommandResult all = runLindec(args);
    ASSERT_EQ(all.exitCode, 0) << all.err;
    for (int k = 0; k < 8; ++k) {
      const std::string name = "LIN" + std::to_string(k + 1);
      std::vector<std::string> one = {"decode", path("eight.sr"), "--channel",
                                      name,     "--format",       format};
      if (!ldfs[k].empty()) one.insert(one.end(), {"--ldf", ldfs[k]});
      const CommandResult alone = runLindec(one);
      ASSERT_EQ(alone.exitCode, 0) << alone.err;
      std::string expected = alone.out;
      if (ldfs[k] == "auto") {
        // The inferred LDF's temporary file name differs from run to run.
        const auto strip = [](std::string text) {
          // Each find starts again from the beginning, and each erase takes out the match it
          // found, 16 characters of prefix and 6 of random suffix, so the loop ends once no name
          // is left. Both sides go through it, which leaves everything but the name to be
          // compared.
          size_t at;
          while ((at = text.find("lindec-inferred-")) != std::string::npos)
            text.erase(at, std::string("lindec-inferred-XXXXXX").size());
          return text;
        };
        EXPECT_EQ(strip(busLines(all.out, format, name, 4)), strip(expected)) << name;
      } else {
        // The width is 4 because all the names, LIN1 to LIN8, have four characters.
        EXPECT_EQ(busLines(all.out, format, name, 4), expected) << format << " " << name;
      }
    }
  }
}

// The glitch filter is a stage of each bus's own, run on that bus's reader
// when a session's buses are read apart: each bus decodes as its probe
// alone with the filter.
TEST_F(BusDecode, EachBusOfASessionTakesTheGlitchFilterAsItsProbeAlone) {
  // The temporary streams close at the end of their statements, so both scripts are written out
  // before synth runs. Only LIN1 gets glitches; LIN2 differs in rate and shows that the filter
  // also leaves a bus without them equal to its lone decode.
  std::ofstream(path("noisy.lin")) << "baud 19200\nglitches dominant 40 2us every 3ms at 1ms\n";
  std::ofstream(path("slow.lin")) << "baud 10417\n";
  const CommandResult made = runLindec(
      {"synth", "-o", path("g.sr"), "--random", "60", "--seed", "4", "--ldf", kLdf, "--bus-script",
       "LIN1=" + path("noisy.lin"), "--bus-script", "LIN2=" + path("slow.lin")});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const CommandResult all = runLindec({"decode", path("g.sr"), "--glitch-filter", "auto", "--bus",
                                       "LIN1:" + kLdf, "--bus", "LIN2:" + kLdf});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  for (const std::string name : {"LIN1", "LIN2"}) {
    const CommandResult alone = runLindec(
        {"decode", path("g.sr"), "--glitch-filter", "auto", "--channel", name, "--ldf", kLdf});
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_EQ(busLines(all.out, "text", name, 4), alone.out) << name;
  }
}

TEST_F(BusDecode, OneStreamInTimeOrder) {
  writeCapture(path("c.csv"), kFourBuses);
  std::vector<std::string> args = {"decode", path("c.csv"), "--format", "jsonl"};
  for (const BusLine& bus : kFourBuses)
    args.insert(args.end(), {"--bus", bus.name + ":" + kLdf});
  const CommandResult all = runLindec(args);
  ASSERT_EQ(all.exitCode, 0) << all.err;
  // The lowest value, so that the first record passes whatever its start.
  int64_t last = INT64_MIN;
  size_t records = 0;
  for (const std::string& line : linesOf(all.out)) {
    const auto record = nlohmann::json::parse(line);
    // Checked before the type, so lines that are not records must name their bus as well.
    ASSERT_TRUE(record.contains("bus")) << line;
    if (record["type"] != "record") continue;
    ++records;
    // The skipped records do not move `last` either, so they cannot make a later record look out
    // of order.
    if (record["flags"] == 8 && record["layer"] == 3) continue;  // idle markers lag their items
    // Equal starts are allowed, since two buses may have records that begin at the same time.
    EXPECT_GE(record["start"].get<int64_t>(), last) << line;
    // Keeps the highest start after a failure. With starts 100, 90, 95, both 90 and 95 are
    // reported, where a plain assignment would let 95 pass.
    last = std::max(last, record["start"].get<int64_t>());
  }
  // Guards against a stream that is in order only because it holds hardly any records.
  EXPECT_GT(records, 1000u);
}

TEST_F(BusDecode, StatisticsGiveEachBusTheOneBusObject) {
  const std::vector<BusLine> buses(kFourBuses.begin(), kFourBuses.begin() + 2);
  writeCapture(path("c.csv"), buses);
  // "doors" is given without an LDF on purpose, and its one-bus run below has none either, so one
  // run covers both kinds of bus.
  const CommandResult all = runLindec(
      {"stats", path("c.csv"), "--format", "json", "--bus", "body:" + kLdf, "--bus", "doors"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  const auto both = nlohmann::json::parse(all.out);
  ASSERT_EQ(both["buses"].size(), 2u);
  const CommandResult body =
      runLindec({"stats", path("c.csv"), "--format", "json", "--channel", "body", "--ldf", kLdf});
  const CommandResult doors =
      runLindec({"stats", path("c.csv"), "--format", "json", "--channel", "doors"});
  // Output that is not JSON makes parse throw, which fails the test.
  auto expectedBody = nlohmann::json::parse(body.out);
  auto expectedDoors = nlohmann::json::parse(doors.out);
  EXPECT_EQ(both["buses"][0]["name"], "body");
  EXPECT_EQ(both["buses"][1]["name"], "doors");
  // A copy, so that the names can be removed. The name is the only thing a bus's object may have
  // beyond the one-bus object; any other difference fails the comparisons below.
  auto got = both["buses"];
  got[0].erase("name");
  got[1].erase("name");
  EXPECT_EQ(got[0], expectedBody);
  EXPECT_EQ(got[1], expectedDoors);
  const CommandResult text =
      runLindec({"stats", path("c.csv"), "--bus", "body:" + kLdf, "--bus", "doors"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // rfind with position 0 tests whether the text starts with the heading, without searching
  // further.
  EXPECT_EQ(text.out.rfind("Buses\n", 0), 0u) << text.out;
  EXPECT_NE(text.out.find("\nBus body\n"), std::string::npos);
  EXPECT_NE(text.out.find("\nBus doors\n"), std::string::npos);
}

TEST_F(BusDecode, EveryPacketIsOnItsBussInterface) {
  // An independent reader of pcapng is needed to check the interfaces, so the test is skipped
  // where there is none.
  if (runShell("command -v tshark").exitCode != 0) {
    GTEST_SKIP() << "tshark is not installed (make test installs it)";
  }
  const std::vector<BusLine> buses(kFourBuses.begin(), kFourBuses.begin() + 2);
  writeCapture(path("c.csv"), buses);
  const CommandResult all =
      runLindec({"decode", path("c.csv"), "--format", "pcapng", "-o", path("c.pcapng"), "--bus",
                 "body:" + kLdf, "--bus", "doors:" + kLdf});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  // Prints one line per packet, the interface name and the time with a tab between them.
  const CommandResult read = runShell("tshark -r " + shellQuoted(path("c.pcapng")) +
                                      " -T fields -e frame.interface_name -e frame.time_epoch");
  ASSERT_EQ(read.exitCode, 0) << read.err;
  std::map<std::string, size_t> perBus;
  // Counts packets by the text before the tab, which must be the bus's own name for the lookup
  // below to find it.
  for (const std::string& line : linesOf(read.out))
    ++perBus[line.substr(0, line.find('\t'))];
  for (const BusLine& bus : buses) {
    const CommandResult alone = runLindec({"decode", path("c.csv"), "--channel", bus.name, "--ldf",
                                           kLdf, "--format", "pcapng", "-o", path("one.pcapng")});
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    // tshark prints one line per packet, so the line count is the packet count. The file is
    // written anew for each bus.
    const CommandResult one = runShell("tshark -r " + shellQuoted(path("one.pcapng")) + " | wc -l");
    // wc ends its number with a newline, hence the one added here. A bus with no packets in the
    // merged file is looked up as 0 and so fails against a count above it.
    EXPECT_EQ(std::to_string(perBus[bus.name]) + "\n", one.out) << bus.name;
  }
}

TEST_F(BusDecode, AllTakesTheChannelsWithTraffic) {
  // writeCapture adds a column named "quiet" that never changes, so this CSV too has a channel
  // that "all" must leave out.
  writeCapture(path("c.csv"), {{"body", 19200, 0, 1}, {"doors", 10417, 100, 2}});
  // A session, whose probes are searched each on a thread of its own.
  std::ofstream(path("quiet.lin")) << "baud 19200\nidle 300ms\n";
  const std::string example = LINDEC_SOURCE_DIR "/examples/body_cluster.lin";
  const CommandResult made =
      runLindec({"synth", "-o", path("c.sr"), "--bus-script", "LIN1=" + example, "--bus-script",
                 "QUIET=" + path("quiet.lin"), "--bus-script", "LIN3=" + example});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const struct {
    std::string capture;
    std::set<std::string> buses;  // not the quiet one
  } cases[] = {{path("c.csv"), {"body", "doors"}}, {path("c.sr"), {"LIN1", "LIN3"}}};
  for (const auto& c : cases) {
    const CommandResult all = runLindec({"decode", c.capture, "--bus", "all", "--format", "jsonl"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    // Comparing sets catches a bus that is missing as well as one that should not be there.
    std::set<std::string> seen;
    for (const std::string& line : linesOf(all.out))
      seen.insert(nlohmann::json::parse(line)["bus"]);
    EXPECT_EQ(seen, c.buses) << c.capture;
  }
}

TEST_F(BusDecode, InfersOneLdfABus) {
  writeCapture(path("c.csv"), {{"body", 19200, 0, 1}, {"doors", 10417, 100, 2}});
  // Made beforehand, so that -o names a folder that exists; each bus's file in it is named after
  // the bus.
  fs::create_directories(dir_ / "ldfs");
  const CommandResult folder =
      runLindec({"ldf", "--infer", path("c.csv"), "--bus", "all", "-o", path("ldfs")});
  ASSERT_EQ(folder.exitCode, 0) << folder.err;
  // The other form of -o: {bus} is replaced by the bus's name, which gives c-doors.ldf.
  const CommandResult pattern =
      runLindec({"ldf", "--infer", path("c.csv"), "--bus", "doors", "-o", path("c-{bus}.ldf")});
  ASSERT_EQ(pattern.exitCode, 0) << pattern.err;
  for (const std::string bus : {"body", "doors"}) {
    // Overwrites alone.ldf on each pass, so it has to be compared before the next bus is inferred.
    const CommandResult alone =
        runLindec({"ldf", "--infer", path("c.csv"), "--channel", bus, "-o", path("alone.ldf")});
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_EQ(readWhole(dir_ / "ldfs" / (bus + ".ldf")), readWhole(path("alone.ldf"))) << bus;
  }
  EXPECT_EQ(readWhole(path("c-doors.ldf")), readWhole(dir_ / "ldfs" / "doors.ldf"));
  // A plain file name is refused even with a single --bus, though the --channel form above accepts
  // one.
  const CommandResult one =
      runLindec({"ldf", "--infer", path("c.csv"), "--bus", "doors", "-o", path("one.ldf")});
  EXPECT_EQ(one.exitCode, 2);
  EXPECT_NE(one.err.find("a folder or a pattern with {bus}"), std::string::npos) << one.err;
}

// The merged stream's write fails on a full device while the buses still
// decode (enough frames that it fails on a bus's thread, not at the end):
// the message says why.
TEST_F(BusDecode, AFailedWriteSaysWhy) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::ofstream(path("slow.lin")) << "baud 9600\n";
  const CommandResult made = runLindec(
      {"synth", "-o", path("two.sr"), "--random", "3000", "--seed", "3", "--ldf", kLdf,
       "--bus-script", "LIN1=" + path("slow.lin"), "--bus-script", "LIN2=" + path("slow.lin")});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // Run through the shell for the sake of the redirection. Only standard output goes to the full
  // device, so the message can still be read from standard error.
  const CommandResult result =
      runShell("\"$LINDEC\" decode " + shellQuoted(path("two.sr")) + " --bus " +
               shellQuoted("LIN1:" + kLdf) + " --bus LIN2 > /dev/full");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("standard output: write error: No space left on device"),
            std::string::npos)
      << result.err;
}

// Every case must end with exit code 2 and a message that names the actual trouble, so that one
// refusal cannot stand in for another.
TEST_F(BusDecode, BadSpecificationsAreRefused) {
  writeCapture(path("c.csv"), {{"body", 19200, 0, 1}, {"doors", 10417, 100, 2}});
  struct Case {
    // The options to append to the decode command, flags included, as some cases need more than
    // --bus.
    std::vector<std::string> buses;
    std::string message;
  };
  // "0" counts as "body" given twice because a channel can also be given by its index and "body"
  // is column 0. In the "roof" case the message lists the buses asked for, not the channels of the
  // capture, so "doors" does not appear in it.
  const Case cases[] = {
      {{"--bus", "nosuch"}, "nosuch"},
      {{"--bus", "body", "--bus", "0"}, "twice"},
      {{"--bus", "body:" + path("missing.ldf")}, "missing.ldf"},
      {{"--bus", ":" + kLdf}, "--bus takes CHANNEL[:LDF]"},
      {{"--bus", "body:"}, "names no LDF"},
      {{"--bus", "body", "--channel", "doors"}, "--channel is the one-bus form"},
      {{"--bus", "body", "--only-bus", "roof"}, "not a bus; the buses are 'body'"},
      {{"--bus", "body", "--only-bus", "body", "--format", "jsonl"}, "keeps every bus"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"decode", path("c.csv")};
    args.insert(args.end(), c.buses.begin(), c.buses.end());
    const CommandResult result = runLindec(args);
    EXPECT_EQ(result.exitCode, 2) << c.message << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace lindec::cli
