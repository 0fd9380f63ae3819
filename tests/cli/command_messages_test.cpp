// What the commands say when something is off, and what they say about
// themselves: a failed LDF load, a channel without traffic, an inverted
// line, lindec ldf's summary, --strict and editor format, every command's
// --help and --version.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture.h"
#include "capture/csv.h"
#include "capture/vcd.h"
#include "tests/cli/run_lindec.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec::cli {
namespace {

namespace fs = std::filesystem;

// Runs the commands on the shipped body_cluster example and on small LDF and capture files written
// for the test, then compares exit codes, stdout and stderr with the wording expected. Tests that
// need files of their own use the CommandMessages fixture, whose file() and path() give the names
// passed on the command line. Where a message has to follow another, the test compares their
// positions within one stream. The CommandHelp tests need no files and read only what the program
// prints about itself.
const std::string kExamples = LINDEC_SOURCE_DIR "/examples/";

// The test framework builds a new fixture object for each test, so every test has its own scratch_
// and file names such as "faulty.ldf" can be reused between tests.
class CommandMessages : public testing::Test {
 protected:
  // Writes the content at once and returns the path to hand to a command.
  std::string file(const std::string& name, const std::string& content) {
    return scratch_.write(name, content);
  }
  // Gives a name in the same directory without writing anything, for files that a command or the
  // test itself creates later.
  std::string path(const std::string& name) const { return scratch_.file(name); }

  test_helpers::ScratchDir scratch_;
};

TEST_F(CommandMessages, AFailedLdfLoadSaysSoAfterItsMessagesEvenWhenQuiet) {
  // The comment is left open on purpose: the parser reaches the end of the file inside a token,
  // which makes the load fail instead of merely recording an error.
  const std::string ldf = file("open.ldf", "LIN_description_file; /* never closed");
  const CommandResult result =
      runLindec({"decode", kExamples + "body_cluster.vcd", "--ldf", ldf, "--quiet"});
  EXPECT_EQ(result.exitCode, 3);
  const size_t log = result.err.find("LDFParser: ERROR: EOF while inside token");
  const size_t verdict =
      result.err.find("lindec: the LDF '" + ldf + "' could not be loaded (its messages are above)");
  // Both positions must be real before they are compared, because npos is the largest size_t and
  // would make the order check below meaningless.
  ASSERT_NE(log, std::string::npos) << result.err;
  ASSERT_NE(verdict, std::string::npos) << result.err;
  EXPECT_LT(log, verdict);
  EXPECT_EQ(result.err.find("answered -2"), std::string::npos) << result.err;
}

TEST_F(CommandMessages, AChannelWithoutTrafficIsNamedWithTheChannelsThatHaveSome) {
  capture::Capture example;
  std::string error;
  ASSERT_TRUE(capture::readCapture(kExamples + "body_cluster.vcd", {}, &example, &error));
  // Columns: the bus, a flat line, a line with a few slow pulses.
  std::string csv = "time_ns,lin,flat,slow\n";
  // One row per transition of the example. The slow column uses i % 2 for the first four rows and
  // 1 afterwards, giving 0, 1, 0, 1, 1 and so on: three changes of level, which is the "3 edges"
  // expected below. The flat column stays at 1 and so has none.
  for (size_t i = 0; i < example.transitions.size(); ++i) {
    const host::Transition& t = example.transitions[i];
    csv += std::to_string(t.time) + "," + std::to_string(t.level) + ",1," +
           std::to_string(i < 4 ? i % 2 : 1) + "\n";
  }
  const std::string path = file("three.csv", csv);
  // Stops at the bracket so that the test does not depend on how many edges the example capture
  // has.
  const std::string listed = "channels with traffic: 0 'lin' (";

  CommandResult flat = runLindec({"decode", path, "--channel", "flat", "--quiet"});
  EXPECT_EQ(flat.exitCode, 0) << flat.err;
  EXPECT_NE(flat.err.find("lindec: warning: channel 'flat' has no transitions; " + listed),
            std::string::npos)
      << flat.err;
  EXPECT_NE(flat.err.find(", 2 'slow' (3 edges)"), std::string::npos) << flat.err;

  // Selects the channel by number, counted from 0 after the time column, yet the message must
  // still give its name.
  CommandResult slow = runLindec({"decode", path, "--channel", "2", "--quiet"});
  EXPECT_NE(slow.err.find("channel 'slow' has 3 edges but no break and sync field; " + listed),
            std::string::npos)
      << slow.err;

  // The channel with real traffic must not draw the warning, even though its two neighbours are
  // unusable.
  CommandResult busy = runLindec({"decode", path, "--channel", "lin", "--quiet"});
  EXPECT_EQ(busy.err.find("warning"), std::string::npos) << busy.err;
}

TEST_F(CommandMessages, InvertReadsAnInvertedLineAsTheBus) {
  capture::Capture example;
  std::string error;
  ASSERT_TRUE(capture::readCapture(kExamples + "body_cluster.vcd", {}, &example, &error));
  // The levels are flipped before writing and --invert flips them back on reading, so the output
  // must equal the listing stored for the untouched example. Colour is switched off to keep the
  // comparison to the text itself.
  capture::invertLevels(&example);
  const std::string inverted = path("inverted.vcd");
  ASSERT_TRUE(capture::writeVcd(inverted, example.transitions, "lin", &error)) << error;
  const CommandResult result = runLindec({"decode", inverted, "--invert", "--ldf",
                                          kExamples + "body_cluster.ldf", "--color", "never"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, readWhole(kExamples + "body_cluster.frames.expected.txt"));
  // Without --invert the same file must give something else; otherwise the equality above would
  // hold even if the option did nothing.
  const CommandResult plain =
      runLindec({"decode", inverted, "--ldf", kExamples + "body_cluster.ldf", "--color", "never"});
  EXPECT_NE(plain.out, result.out);
}

TEST_F(CommandMessages, LdfSummarisesItsComplaintsAndStrictFailsOnAny) {
  const std::string clean = kExamples + "body_cluster.ldf";
  const std::string faulty = file(
      "faulty.ldf",
      "LIN_description_file;\nLIN_protocol_version = \"2.1\";\nLIN_language_version = \"2.1\";\n"
      "LIN_speed = 19.2 kbps;\nNodes { Master: M, 10 ms, 0.1 ms; Slaves: S; }\n"
      "Signals {\n  A: 8, 0, S, M;\n  A: 8, 0, S, M;\n}\n"
      "Frames { F: 0x10, S, 1 { A, 0; } }\n"
      "Node_attributes { S { LIN_protocol = \"2.1\"; configured_NAD = 0x01; } }\n"
      "bogus\n");
  struct Case {
    std::string path;
    std::vector<std::string> extra;
    int exitCode;
    std::string summary;
  };
  const Case cases[] = {
      {clean, {}, 0, "0 errors, 0 warnings\n"},
      {clean, {"--strict"}, 0, "0 errors, 0 warnings\n"},
      {faulty, {}, 0, "1 error, 1 warning\n"},
      {faulty, {"--strict"}, 1, "1 error, 1 warning\n"},
      {faulty, {"--format", "json", "--strict"}, 1, "1 error, 1 warning\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"ldf", c.path};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CommandResult result = runLindec(args);
    SCOPED_TRACE(c.path + (c.extra.empty() ? "" : " " + c.extra[0]));
    EXPECT_EQ(result.exitCode, c.exitCode);
    // Compared as a whole, not searched: the parser's messages go to stdout, so the summary is all
    // that stderr may hold, in JSON format too.
    EXPECT_EQ(result.err, c.summary);
  }

  // The default output is the parser's own lines, nothing else.
  const CommandResult text = runLindec({"ldf", faulty});
  EXPECT_EQ(text.out,
            "LDFParser: start parsing...  [version 0.1 (17. Sep 2007)]\n"
            "(" +
                faulty +
                ",   8.03) WARNING: signal 'A' is already defined => skipped!\n"
                "(" +
                faulty +
                ",   8.16) INFO: tokens skipped till token ';', context is now "
                "'SIGNALS'.\n"
                "(" +
                faulty +
                ",  12.01) ERROR: expected 'GLOBAL' context, but found 'identifier' "
                "'bogus'!\n"
                "LDFParser: EOF reached ('" +
                faulty + "').\n");
  // The editor format turns the parser's "8.03" into "8:3" and leaves out the INFO line and the
  // start and end lines, so only the two complaints remain.
  const CommandResult gcc = runLindec({"ldf", faulty, "--format", "gcc"});
  EXPECT_EQ(gcc.out, faulty + ":8:3: warning: signal 'A' is already defined => skipped!\n" +
                         faulty +
                         ":12:1: error: expected 'GLOBAL' context, but found 'identifier' "
                         "'bogus'!\n");
  // A message without a place names the file alone.
  const std::string open = file("open.ldf", "LIN_description_file; /* never closed");
  // This file fails to load, so the exit code is 3 even without --strict, unlike the faulty file
  // above, which loads and gives 0.
  const CommandResult unplaced = runLindec({"ldf", open, "--format", "gcc"});
  EXPECT_EQ(unplaced.out, open + ": error: EOF while inside token ('" + open + "')!\n");
  EXPECT_EQ(unplaced.exitCode, 3);
}

TEST_F(CommandMessages, InferWritesAnLdfOrSaysWhatIsMissing) {
  const std::string out = path("cluster.ldf");
  const CommandResult written =
      runLindec({"ldf", "--infer", kExamples + "body_cluster.vcd", "-o", out});
  ASSERT_EQ(written.exitCode, 0) << written.err;
  EXPECT_NE(written.err.find("identifiers from"), std::string::npos) << written.err;
  EXPECT_NE(readWhole(out).find("LIN_description_file;"), std::string::npos);
  // The same inference sent to stdout must match the file byte for byte, so the file has to be
  // written first, and no status text may mix into stdout.
  const CommandResult toStdout =
      runLindec({"ldf", "--infer", kExamples + "body_cluster.vcd", "-o", "-"});
  EXPECT_EQ(toStdout.out, readWhole(out));

  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Each row is a usage error with exit code 2: no output named, an LDF given although one is to
  // be inferred, no capture, and -o without --infer.
  const Case cases[] = {
      {{"ldf", "--infer", kExamples + "body_cluster.vcd"}, "--infer needs -o OUT.ldf"},
      {{"ldf", "--infer", kExamples + "body_cluster.vcd", "-o", out, "--ldf", "x.ldf"},
       "--ldf has no place"},
      {{"ldf", "--infer", "-o", out}, "no capture file given"},
      {{"ldf", kExamples + "body_cluster.ldf", "-o", out}, "-o goes with --infer"},
  };
  for (const Case& c : cases) {
    const CommandResult result = runLindec(c.args);
    EXPECT_EQ(result.exitCode, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// The option at the start of a line, its sentence beside it or on the
// next line, indented.
bool describes(const std::string& help, const std::string& option) {
  const size_t at = help.find("\n  " + option);
  if (at == std::string::npos) return false;
  // Skips the line break, the two spaces of indentation and the option, so positions in the rest
  // count from the option's end.
  std::string_view after = std::string_view(help).substr(at + 3 + option.size());
  const bool below = after.starts_with("\n");
  const size_t text = after.find_first_not_of(below ? "\n " : " ");
  // A sentence beside the option needs at least two spaces before it. On the next line the
  // position includes the line break, so 20 means at least 19 spaces of indentation. An option
  // that is only the start of a longer one fails: after "--format text|json" in "--format
  // text|jsonl" the text begins at position 0.
  return text != std::string_view::npos && text >= (below ? 20u : 2u) &&
         (std::isalpha(static_cast<unsigned char>(after[text])) || after[text] == '\'' ||
          after[text] == '(');
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search resumes one character after the last match, so overlapping matches count as well:
  // "aa" occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// A file that is no LDF (here prose, as a README) loads with errors and
// defines no frame: every command refuses it after its messages rather
// than decode every frame as undefined.
TEST_F(CommandMessages, AFileThatIsNoLdfIsRefusedAfterItsMessages) {
  // Besides plain prose, the text carries an escape sequence and a control byte, which the checks
  // at the end of the loop look for in the output.
  const std::string prose = file(
      "README.md", "\x1b[2J# lindec\x01\n\nA LIN bus analyser: 1.5 times faster, see {below}.\n");
  const std::string verdict = "'" + prose + "' is not an LDF";  // after "lindec: [bus B: ]"
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"decode", kExamples + "body_cluster.vcd", "--ldf", prose},
        {"decode", kExamples + "body_cluster.vcd", "--ldf", prose, "--window", "0", "--quiet"},
        {"stats", kExamples + "body_cluster.vcd", "--ldf", prose},
        {"report", kExamples + "body_cluster.vcd", "--ldf", prose, "-o", path("r.html")},
        {"decode", kExamples + "body_cluster.vcd", "--bus", "top.lin:" + prose},
        {"ldf", prose}}) {
    const CommandResult result = runLindec(args);
    SCOPED_TRACE(args[0] + " " + args.back());
    EXPECT_EQ(result.exitCode, 3) << result.err;
    // lindec ldf prints the messages themselves on stdout.
    const bool ldf = args[0] == "ldf";
    const size_t log = (ldf ? result.out : result.err).find("ERROR");
    const size_t refusal = result.err.find(verdict);
    ASSERT_NE(log, std::string::npos) << result.err;
    ASSERT_NE(refusal, std::string::npos) << result.err;
    // Order can be compared only within one stream. The ldf command splits its messages and the
    // refusal between stdout and stderr, so it is left out here.
    if (!ldf) {
      EXPECT_LT(log, refusal);
      EXPECT_EQ(result.out, "");
    }
    // The first line break after the refusal must be the last character of stderr, so nothing is
    // printed after it.
    EXPECT_EQ(result.err.find('\n', refusal), result.err.size() - 1) << "the last line";
    // The parser quotes the file's bytes; none reaches the terminal raw.
    EXPECT_NE((ldf ? result.out : result.err).find("\\x1B[2J#"), std::string::npos);
    // The cast matters where char is signed: a byte such as 0xE9 would otherwise be negative and
    // count as a control character.
    for (const char c : result.out + result.err)
      EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << result.err;
  }
  // A refused report must not leave an output file behind.
  EXPECT_FALSE(fs::exists(path("r.html")));
}

// An LDF with an error that still defines frames decodes, with one line
// that says its frames may be incomplete; an LDF of another cluster gets
// one line that most identifiers are not in it.
TEST_F(CommandMessages, AFaultyOrForeignLdfDecodesWithOneLineOfWarning) {
  std::string text = readWhole(kExamples + "body_cluster.ldf");
  // "Nodes {" is 7 characters long, so the bad line lands just after the brace and the rest of the
  // LDF stays as it was.
  text.insert(text.find("Nodes {") + 7, "\n  not a node line;");
  const std::string faulty = file("faulty.ldf", text);
  const std::string foreign = LINDEC_SOURCE_DIR "/tests/fixtures/ldf/trailer.ldf";
  const std::string incomplete =
      "lindec: warning: the LDF has 1 error and 0 warnings; its frames may be incomplete\n";
  const std::string elsewhere =
      "lindec: warning: 7 of the 8 identifiers on the bus are not in trailer.ldf: is it this "
      "bus's LDF?\n";
  struct Case {
    std::string ldf;
    std::vector<std::string> extra;
    std::string warning;  // once; empty: neither warning
  };
  // The rows vary window, thread count and --quiet because the warning must come out once in each
  // setup, not once per window or thread, and --quiet must not silence it. The matching LDF at the
  // end must bring no warning at all.
  const Case cases[] = {
      {faulty, {}, incomplete},
      {faulty, {"--window", "0", "--quiet"}, incomplete},
      {foreign, {}, elsewhere},
      {foreign, {"--window", "0"}, elsewhere},
      {foreign, {"--threads", "3", "--window", "2"}, elsewhere},
      {kExamples + "body_cluster.ldf", {}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"decode", kExamples + "body_cluster.vcd", "--ldf", c.ldf};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CommandResult result = runLindec(args);
    SCOPED_TRACE(c.ldf);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(result.out.empty());
    if (c.warning.empty()) {
      EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
    } else {
      EXPECT_EQ(occurrences(result.err, c.warning), 1u) << result.err;
    }
  }
  const CommandResult report =
      runLindec({"report", kExamples + "body_cluster.vcd", "--ldf", foreign, "-o", path("r.html")});
  EXPECT_EQ(report.exitCode, 0) << report.err;
  EXPECT_EQ(occurrences(report.err, elsewhere), 1u) << report.err;
  // With --bus the channel's name stands between "lindec:" and "warning:", so the text in
  // elsewhere would not match and the line is spelt out again.
  const CommandResult bus =
      runLindec({"decode", kExamples + "body_cluster.vcd", "--bus", "top.lin:" + foreign});
  EXPECT_EQ(bus.exitCode, 0) << bus.err;
  EXPECT_EQ(occurrences(bus.err,
                        "lindec: bus top.lin: warning: 7 of the 8 identifiers on the bus "
                        "are not in trailer.ldf"),
            1u)
      << bus.err;
}

TEST(CommandHelp, ListsEveryOptionWithASentence) {
  struct Case {
    const char* command;
    std::vector<const char*> options;
  };
  const Case cases[] = {
      {"decode",
       {"--ldf FILE|auto",
        "--composite-config NAME",
        "--jitter-sync-field-div N",
        "--max-spike-time NS",
        "--hide-noenc",
        "--option 'DESCRIPTOR=VALUE' ...",
        "--channel NAME|NUMBER",
        "--invert",
        "--view frames|records",
        "--layers 1,2,3",
        "--errors-only",
        "--id ID,...",
        "--quiet",
        "--format text|jsonl|pcapng|signals-csv|signals-jsonl",
        "-o, --output FILE",
        "--input-format auto|binary",
        "--samplerate HZ",
        "--unitsize N",
        "--end-time SECONDS",
        "--color auto|always|never",
        "--plugin PATH",
        "--progress auto|always|never",
        "--help"}},
      {"ldf",
       {"--composite-config NAME", "--format text|json|gcc", "--strict", "--infer",
        "-o, --output FILE", "--help", "--channel NAME|NUMBER"}},
      {"synth",
       {"-o, --output FILE", "--output-format vcd|csv|sr|binary", "--baud N", "--samplerate HZ",
        "--random N", "--seed N", "--ldf FILE", "--composite-config NAME", "-h, --help"}},
  };
  for (const Case& c : cases) {
    const CommandResult result = runLindec({c.command, "--help"});
    SCOPED_TRACE(c.command);
    EXPECT_EQ(result.exitCode, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // help begins with the usage line of the command asked for.
    EXPECT_EQ(result.out.rfind(std::string("usage: lindec ") + c.command, 0), 0u) << result.out;
    for (const char* option : c.options)
      EXPECT_TRUE(describes(result.out, option)) << option << "\n" << result.out;
  }
}

TEST(CommandHelp, VersionNamesTheBuild) {
  const CommandResult result = runLindec({"--version"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.out.starts_with("lindec ")) << result.out;
  // "lindec " takes up indices 0 to 6, so the search starts at the version. The first character
  // that is neither digit nor dot must be the final line break: in "lindec 1.2" plus a line break
  // that is index 10 of 11 characters.
  EXPECT_EQ(result.out.find_first_not_of("0123456789.", 7), result.out.size() - 1) << result.out;
  EXPECT_EQ(result.out.back(), '\n');
}

}  // namespace
}  // namespace lindec::cli
