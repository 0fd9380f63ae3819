// The same captures in other programs' formats, through files and pipes:
// each decodes to exactly the records its sigrok session gives, at every
// layer. And the bad inputs of those formats, each with a clear message.
#include <gtest/gtest.h>
#include <pty.h>

#include <string>
#include <vector>

#include "tests/cli/run_shell.h"

namespace lindec::cli {
namespace {

namespace fs = std::filesystem;

// The slash at the end lets a session's file name be appended directly, and the folder is also
// what the commands change into.
const std::string kFixtures = LINDEC_SOURCE_DIR "/tests/fixtures/captures/";
const std::string kTrailerLdf = LINDEC_SOURCE_DIR "/tests/fixtures/ldf/trailer.ldf";

// The record lines of a JSON Lines stream: options and log lines name the
// channel and the file, which differ between formats.
std::string recordLines(const std::string& jsonl) {
  // Keeps the record and layer lines in their order. A last line without a newline still counts:
  // in "a\nb" the second search finds none, `end` becomes 3, the size, and `at` moves to 4, which
  // ends the loop. Each kept line gets its newline here, so a missing final one makes no
  // difference to the comparison.
  std::string records;
  size_t at = 0;
  while (at < jsonl.size()) {
    size_t end = jsonl.find('\n', at);
    if (end == std::string::npos) end = jsonl.size();
    const std::string line = jsonl.substr(at, end - at);
    if (line.find("\"type\":\"record\"") != std::string::npos ||
        line.find("\"type\":\"layer\"") != std::string::npos) {
      records += line + "\n";
    }
    at = end + 1;
  }
  return records;
}

// One capture in another format, with the session that holds the same samples. The test runs
// `command` in the fixtures folder, so its file names are relative to that folder.
struct FormatCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  const char* session;  // the fixture session of the same samples
  // Shell words that run $LINDEC decode on the other format; the decode
  // options below follow.
  const char* command;
  bool listsChanges;  // the capture's end is assumed, and stderr says so
};

class CaptureFormats : public testing::TestWithParam<FormatCase> {};

// Decodes the session for reference and the other format with the same LDF and output options,
// then compares only what recordLines keeps. Both sides are lindec's own output, so the test shows
// that the reader of the format gives the same result as that of the session, not that the decode
// is right.
TEST_P(CaptureFormats, DecodeToTheSessionsRecords) {
  const FormatCase& c = GetParam();
  const std::string options = " --ldf " + shellQuoted(kTrailerLdf) + " --format jsonl";
  const CommandResult expected =
      runShell("$LINDEC decode " + shellQuoted(kFixtures + c.session) + options);
  ASSERT_EQ(expected.exitCode, 0) << expected.err;
  // The && stops a wrong folder from being taken for a decode error, and the options land on the
  // last command of the pipeline.
  const CommandResult got = runShell("cd " + shellQuoted(kFixtures) + " && " + c.command + options);
  ASSERT_EQ(got.exitCode, 0) << got.err;
  // Both sides could agree by being empty, so the reference must have more than 50 lines.
  EXPECT_GT(std::count(expected.out.begin(), expected.out.end(), '\n'), 50);
  EXPECT_EQ(recordLines(got.out), recordLines(expected.out));
  // Checked both ways: the note must appear when the capture lists changes only, and must not
  // appear when it holds every sample.
  EXPECT_EQ(got.err.find("lists changes only") != std::string::npos, c.listsChanges) << got.err;
}

// The cases also vary how the same thing is written: 200k and 200000 for the rate; 2, D2 and
// 'Channel 2' for the channel; and no channel at all for the sigrok CSV on a pipe. The per-sample
// CSV expects no note about changes although it is a CSV, because its rows reach to the end of the
// capture.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, CaptureFormats,
    testing::Values(
        FormatCase{"TrailerBinaryPipe", "TLIN_IDLE.sr",
                   "gzip -dc TLIN_IDLE.bin.gz | $LINDEC decode - --input-format binary "
                   "--samplerate 200k --channel 2",
                   false},
        FormatCase{"TrailerBinaryFile", "TLIN_IDLE.sr",
                   "gzip -dc TLIN_IDLE.bin.gz > \"$TMP/t.bin\" && $LINDEC decode \"$TMP/t.bin\" "
                   "--input-format binary --samplerate 200000 --channel 2",
                   false},
        FormatCase{"TrailerSigrokCsvFile", "TLIN_IDLE.sr",
                   "$LINDEC decode TLIN_IDLE.sigrok.csv --channel D2", true},
        FormatCase{"TrailerSigrokCsvPipe", "TLIN_IDLE.sr",
                   "cat TLIN_IDLE.sigrok.csv | $LINDEC decode -", true},
        FormatCase{"TrailerExportPipe", "TLIN_IDLE.sr",
                   "gzip -dc TLIN_IDLE.export.csv.gz | $LINDEC decode - --channel 'Channel 2'",
                   true},
        FormatCase{"BurstBinaryUnitsize2", "burst.sr",
                   "gzip -dc burst.bin.gz | $LINDEC decode - --input-format binary "
                   "--samplerate 1MHz --unitsize 2",
                   false},
        FormatCase{"BurstSigrokCsvPerSample", "burst.sr",
                   "gzip -dc burst.sigrok.csv.gz | $LINDEC decode -", false},
        FormatCase{"BurstSessionPipe", "burst.sr", "cat burst.sr | $LINDEC decode -", false},
        FormatCase{"BurstExportWithBlanks", "burst.sr",
                   "$LINDEC decode burst.export_spaced.csv --channel 0", true}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// A command that must fail. Unlike those of FormatCase, it is run as it stands, with no folder
// change and nothing appended.
struct BadInput {
  const char* name;
  const char* command;  // shell words; $TMP is a scratch folder
  const char* message;  // part of what stderr must say
};

class CaptureFormatErrors : public testing::TestWithParam<BadInput> {};

// Exit code 2, the reason on standard error and nothing on standard output, so that whatever reads
// a pipe gets no partial result.
TEST_P(CaptureFormatErrors, ExitWithUsageAndSayWhy) {
  const CommandResult r = runShell(GetParam().command);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  // Holds for inputs that go wrong only after some good rows, too.
  EXPECT_EQ(r.out, "");
  // No input byte reaches the terminal raw: only line ends are controls.
  for (const char c : r.err)
    EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureFormatErrors,
    testing::Values(
        BadInput{"BinaryWithoutSamplerate",
                 "printf 'abcd' | $LINDEC decode - --input-format binary", "needs --samplerate HZ"},
        BadInput{"UnitsizeNotDividingTheStream",
                 "printf 'abc' | $LINDEC decode - --input-format binary --samplerate 1MHz "
                 "--unitsize 2",
                 "standard input: 3 bytes are not whole samples of unitsize 2"},
        BadInput{"BitBeyondTheUnit",
                 "printf 'ab' | $LINDEC decode - --input-format binary --samplerate 1MHz "
                 "--channel 8",
                 "channels 0 to 7"},
        BadInput{"BadSamplerate", "$LINDEC decode - --input-format binary --samplerate fast",
                 "--samplerate"},
        BadInput{"EmptyPipe", "printf '' | $LINDEC decode -", "standard input is empty"},
        BadInput{"EmptyRawPipe",
                 "printf '' | $LINDEC decode - --input-format binary --samplerate 1MHz",
                 "standard input: no samples"},
        BadInput{"ExportRowWithBadLevel",
                 "printf 'Time [s],Channel 0\\n1.0,1\\n1.5,2\\n' > \"$TMP/e.csv\" && "
                 "$LINDEC decode \"$TMP/e.csv\"",
                 "e.csv:3: level '2' in column 'Channel 0' is not 0 or 1"},
        BadInput{"ExportRowMissingAField",
                 "printf 'Time[s], Channel 0, Channel 1\\n0.0, 1, 1\\n0.1, 0\\n' | "
                 "$LINDEC decode - --channel 0",
                 "standard input:3: 2 fields, expected 3"},
        BadInput{"SigrokCsvBadTime",
                 "printf '; Samplerate: 1 MHz\\nTime,lin\\n1,1\\nsoon,0\\n' > \"$TMP/s.csv\" && "
                 "$LINDEC decode \"$TMP/s.csv\"",
                 "s.csv:4: bad time 'soon'"},
        BadInput{"EndTimeBeforeTheLastRow",
                 "printf 'Time [s],Channel 0\\n0.0,1\\n2.0,0\\n' | $LINDEC decode - --end-time 1",
                 "--end-time 1.000000000 s lies before the last row, at 2.000000000 s"},
        BadInput{"EndTimeOnASampledCapture",
                 "cd " LINDEC_SOURCE_DIR "/tests/fixtures/captures && "
                 "$LINDEC decode burst.sr --end-time 3",
                 "--end-time sets the end of a CSV export"},
        BadInput{"SignalTableWithoutAnLdf", "$LINDEC decode x.csv --format signals-csv",
                 "need the cluster's LDF"},
        BadInput{"SamplerateWithoutBinary", "$LINDEC decode x.csv --samplerate 1MHz",
                 "--input-format binary"},
        // A binary file is none of the text formats, whatever its name says.
        BadInput{
            "BinaryFileIsNoCapture",
            "printf '\\177ELF\\002\\001\\001\\000\\000\\000garbage' > \"$TMP/g.bin\" && "
            "$LINDEC decode \"$TMP/g.bin\"",
            "g.bin: not a capture format lindec reads (it holds binary data); lindec reads VCD"},
        BadInput{"RawSamplesWithoutInputFormat",
                 "printf '\\001\\001\\000\\000\\001\\001' | $LINDEC decode -",
                 "standard input: not a capture format lindec reads (it holds binary data); "
                 "lindec reads VCD, CSV of transitions, sigrok sessions (.sr) and sigrok CSV, and "
                 "analysers' CSV exports; a raw sample stream, one word per sample, needs "
                 "--input-format binary --samplerate HZ"},
        BadInput{"BinaryNamedVcd",
                 "printf '\\000\\001\\002\\003' > \"$TMP/b.vcd\" && $LINDEC decode \"$TMP/b.vcd\"",
                 "b.vcd: not a capture format lindec reads"},
        // A stray byte in a text capture is shown escaped.
        BadInput{"ControlByteInACsvHeader",
                 "printf 'ti\\033[2Jme,the_bus_line_of_the_body_cluster\\n0,1\\n1,0\\n' | "
                 "$LINDEC decode -",
                 "not 'ti\\x1B[2Jme'"},
        BadInput{
            "Latin1ByteInACsvHeader",
            "printf 'Zeit \\265s,lin\\n0,1\\n' > \"$TMP/z.csv\" && $LINDEC decode \"$TMP/z.csv\"",
            "z.csv:1: missing header row: the first column must be 'time' or 'time_ns', not "
            "'Zeit \\xB5s'"},
        BadInput{"ControlByteInAVcdValue",
                 "printf '$timescale 1ns $end\\n$var wire 1 ! lin $end\\n$enddefinitions $end\\n"
                 "#0\\n1!\\n#10\\n\\007!\\n' > \"$TMP/v.vcd\" && $LINDEC decode \"$TMP/v.vcd\"",
                 "v.vcd:7: unexpected '\\x07!'"}),
    [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// A pcapng file is binary: on a terminal it needs -o.
TEST(PcapngOutput, RefusesATerminalWithoutAFile) {
  int controller = -1;
  int terminal = -1;
  // Makes a pair of connected ends. The child gets `terminal` as its standard output, so it sees a
  // real terminal there, which a pipe or a file would not be.
  ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  const std::string command = std::string(LINDEC_PROGRAM_PATH) + " decode " +
                              LINDEC_SOURCE_DIR "/examples/body_cluster.vcd --ldf " +
                              LINDEC_SOURCE_DIR "/examples/body_cluster.ldf --format pcapng";
  std::vector<std::string> words = {"/bin/sh", "-c", command};
  // posix_spawn takes pointers to mutable characters with a null pointer at the end. They point
  // into `words`, which must not change until the spawn is done.
  std::vector<char*> argv;
  for (auto& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  // Standard error goes to a file of its own, so the message can be read apart from the terminal;
  // the process id keeps parallel runs from sharing it.
  fs::path err = fs::temp_directory_path() / ("lindec-pty-" + std::to_string(getpid()));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they were added, before the program starts;
  // the parent's own descriptors are not touched.
  posix_spawn_file_actions_adddup2(&actions, terminal, 1);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  // Returns an error number directly instead of setting errno, so 0 is the only success.
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copy on descriptor 1, so the parent can let go of this one.
  close(terminal);
  int status = 0;
  // The wait comes before the file is read, so the message is complete by then. The controlling
  // end stays open until after it, because a terminal whose other end is gone can no longer be
  // written to.
  waitpid(pid, &status, 0);
  close(controller);
  // The shell passes on the exit status of the command it ran, so this is lindec's own.
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(readWhole(err).find("give -o FILE.pcapng"), std::string::npos) << readWhole(err);
  fs::remove(err);
}

}  // namespace
}  // namespace lindec::cli
