// lindec synth as a running bus: a raw sample stream, played over and over,
// paced at its sample rate, read by decode as it comes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/run_lindec.h"
#include "tests/cli/run_shell.h"

namespace lindec::cli {
namespace {

const std::string kExample = LINDEC_SOURCE_DIR "/examples/body_cluster";

TEST(SynthStream, ARawStreamDecodesAsTheSessionOfTheSameSamples) {
  const CommandResult both = runShell(
      "$LINDEC synth " + shellQuoted(kExample + ".lin") +
      " -o \"$TMP/c.bin\" --output-format binary --samplerate 500kHz && "
      "$LINDEC synth " +
      shellQuoted(kExample + ".lin") +
      " -o \"$TMP/c.sr\" --samplerate 500kHz && "
      "$LINDEC decode \"$TMP/c.bin\" --input-format binary --samplerate 500kHz --ldf " +
      shellQuoted(kExample + ".ldf") + " > \"$TMP/a\" && $LINDEC decode \"$TMP/c.sr\" --ldf " +
      shellQuoted(kExample + ".ldf") +
      " > \"$TMP/b\" && cmp \"$TMP/a\" \"$TMP/b\" && wc -l < \"$TMP/a\"");
  EXPECT_EQ(both.exitCode, 0) << both.err;
  EXPECT_GT(std::stoi(both.out), 30);
}

TEST(SynthStream, RepeatPlaysTheScriptOverAndOverUntilTheReaderStops) {
  // Random frames of the cluster (no node configuration, which would carry
  // from one play into the next), played more than twice at 200 kHz.
  const CommandResult played =
      runShell("($LINDEC synth --random 60 --ldf " + shellQuoted(kExample + ".ldf") +
               " -o - --output-format binary --samplerate 200kHz --repeat; echo \"synth $?\" > "
               "\"$TMP/status\") | head -c 2000000 | "
               "$LINDEC decode - --input-format binary --samplerate 200kHz --ldf " +
               shellQuoted(kExample + ".ldf") + " --format jsonl; cat \"$TMP/status\"");
  ASSERT_NE(played.out.find("synth 0"), std::string::npos) << played.out << played.err;
  std::vector<std::string> frames;
  for (const std::string& line : linesOf(played.out))
    if (line.find("\"layer\":2,") != std::string::npos &&
        line.find("\"record\"") != std::string::npos)
      frames.push_back(line.substr(line.find("\"flags\"")));  // past the index and times
  // (the display texts hold no time either)
  const CommandResult once =
      runShell("$LINDEC synth --random 60 --ldf " + shellQuoted(kExample + ".ldf") +
               " -o \"$TMP/c.vcd\" && "
               "$LINDEC decode \"$TMP/c.vcd\" --format jsonl --ldf " +
               shellQuoted(kExample + ".ldf"));
  size_t perPlay = 0;
  for (const std::string& line : linesOf(once.out))
    if (line.find("\"layer\":2,") != std::string::npos &&
        line.find("\"record\"") != std::string::npos)
      ++perPlay;
  ASSERT_GT(frames.size(), 2 * perPlay);
  // The second play decodes as the first: its frames' content repeats.
  for (size_t i = 0; i < perPlay; ++i)
    EXPECT_EQ(frames[i], frames[i + perPlay]) << i;
}

TEST(SynthStream, TheStreamOptionsGoWithARawStream) {
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--repeat"}, {"--realtime"}, {"--unitsize", "2"}}) {
    std::vector<std::string> args = {"synth", kExample + ".lin", "-o", "/tmp/x.vcd"};
    args.insert(args.end(), extra.begin(), extra.end());
    const CommandResult result = runLindec(args);
    EXPECT_EQ(result.exitCode, 2) << extra[0];
    EXPECT_NE(result.err.find("--output-format binary"), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace lindec::cli
