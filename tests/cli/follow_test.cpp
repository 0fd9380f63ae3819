// decode --follow and stats --follow: a live input written as it comes,
// the same bytes as the decode of the whole input after the fact.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/raw_writer.h"
#include "tests/cli/fed_lindec.h"
#include "tests/cli/run_lindec.h"
#include "tests/cli/run_shell.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec::cli {
namespace {

using namespace std::chrono_literals;

const std::string kExample = LINDEC_SOURCE_DIR "/examples/body_cluster";
const std::string kSessions = LINDEC_SOURCE_DIR "/tests/fixtures/sessions/";

std::vector<std::string> with(std::vector<std::string> words,
                              const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

size_t lineCount(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Random frames of the example's cluster as a raw stream at 1 MHz, then
// `idleMs` of recessive line.
std::string randomStream(const test_helpers::ScratchDir& dir, int frames, int seed, int idleMs) {
  const std::string path = dir.file("random-" + std::to_string(seed) + ".bin");
  const CommandResult made =
      runLindec({"synth", "--random", std::to_string(frames), "--seed", std::to_string(seed),
                 "--ldf", kExample + ".ldf", "-o", path, "--output-format", "binary"});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  std::string bytes = readWhole(path);
  if (!bytes.empty()) bytes.append(static_cast<size_t>(idleMs) * 1000, bytes.back());
  return bytes;
}

// A real session's line as the raw stream an analyser would have written.
std::string sessionStream(const std::string& path, uint64_t* samplerate) {
  capture::Capture capture;
  std::string error;
  EXPECT_TRUE(capture::readCapture(path, {}, &capture, &error)) << error;
  *samplerate = capture.samplerateHz;
  std::FILE* memory = std::tmpfile();
  capture::RawWriteOptions options;
  options.samplerateHz = capture.samplerateHz;
  EXPECT_TRUE(capture::writeRawSamples(memory, {{"lin", capture.transitions}}, options, &error))
      << error;
  std::fflush(memory);
  std::string bytes(static_cast<size_t>(std::ftell(memory)), '\0');
  std::rewind(memory);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), memory), bytes.size());
  std::fclose(memory);
  return bytes;
}

// `args` run on the file `path` holding `bytes`, and with --follow on the
// same bytes fed through a pipe in pieces, a pause after each: the outputs
// must be the same.
void expectFollowedAlike(const test_helpers::ScratchDir& dir, const std::string& bytes,
                         const std::vector<std::string>& args, size_t piece,
                         const std::string& what) {
  const std::string path = dir.write("input", bytes);
  const CommandResult after = runLindec(with({"decode", path}, args));
  ASSERT_EQ(after.exitCode, 0) << what << ": " << after.err;
  FedLindec live(with({"decode", "-", "--follow"}, args), dir.path());
  ASSERT_TRUE(live.started());
  live.feed(bytes, piece, 300us);
  const CommandResult followed = live.finish();
  EXPECT_EQ(followed.exitCode, 0) << what << ": " << followed.err;
  EXPECT_EQ(followed.out, after.out) << what;
}

TEST(Follow, TheExampleFollowedGivesEveryFormatAsAfterTheFact) {
  const test_helpers::ScratchDir dir;
  const std::string vcd = readWhole(kExample + ".vcd");
  const std::vector<std::vector<std::string>> formats = {{},
                                                         {"--view", "records"},
                                                         {"--format", "jsonl"},
                                                         {"--format", "pcapng"},
                                                         {"--format", "signals-csv"},
                                                         {"--format", "signals-jsonl"}};
  for (const auto& format : formats) {
    // Pieces of a few lines: a piece ends in mid-line, mid-frame and in
    // the idle gaps where the live decode closes windows.
    expectFollowedAlike(dir, vcd, with({"--ldf", kExample + ".ldf", "--quiet"}, format), 700,
                        "the example, " + (format.empty() ? "text" : format.back()));
  }
}

TEST(Follow, RandomSessionsFollowedDecodeAsAfterTheFact) {
  const test_helpers::ScratchDir dir;
  for (int seed : {1, 2, 3}) {
    const std::string bytes = randomStream(dir, 60, seed, 0);
    for (const char* format : {"text", "jsonl"}) {
      // 5 ms of samples a piece, as an analyser streams them.
      expectFollowedAlike(dir, bytes,
                          {"--input-format", "binary", "--samplerate", "1MHz", "--ldf",
                           kExample + ".ldf", "--format", format, "--quiet"},
                          5000, "seed " + std::to_string(seed) + ", " + format);
    }
  }
}

// The glitch filter looks ahead before it settles its width and holds the
// pulse it is deciding: live, what it holds must not pass for idle line.
TEST(Follow, ANoisyLineFollowedThroughTheFilterDecodesAsAfterTheFact) {
  const test_helpers::ScratchDir dir;
  std::string script =
      "baud 19200\ngap 30\nidle 40\nglitches dominant 4 2us every 300us at 200us\n";
  for (int i = 0; i < 12; ++i)
    script += "frame 0x10 01 02\nheader 0x11 glitch=40:3000\nframe 0x12 00 glitch=39.5:5000\n";
  script += "idle 40\n";
  const std::string path = dir.write("noisy.lin", script);
  const std::string stream = dir.file("noisy.bin");
  const CommandResult made =
      runLindec({"synth", path, "-o", stream, "--output-format", "binary", "--samplerate", "1MHz"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const std::string ldf = dir.write("noisy.ldf", "");
  const CommandResult inferred =
      runLindec({"ldf", "--infer", stream, "--input-format", "binary", "--samplerate", "1MHz",
                 "--glitch-filter", "auto", "-o", ldf});
  ASSERT_EQ(inferred.exitCode, 0) << inferred.err;
  for (const char* width : {"auto", "4us"}) {
    for (const char* format : {"text", "jsonl"}) {
      expectFollowedAlike(dir, readWhole(stream),
                          {"--input-format", "binary", "--samplerate", "1MHz", "--ldf", ldf,
                           "--glitch-filter", width, "--format", format, "--quiet"},
                          3000, std::string("filter ") + width + ", " + format);
    }
  }
}

TEST(Follow, RealSessionsFollowedDecodeAsAfterTheFact) {
  const test_helpers::ScratchDir dir;
  for (const char* name :
       {"TrailerController__TLIN_IDLE", "sigrok-dumps__lin_generated_burst",
        "sigrok-dumps__lin_generated_malformed", "sigrok-dumps__lin_generated_malformed2",
        "sigrok-dumps__lin_generated_single_frame", "sigrok-dumps__lin_generated_stress"}) {
    uint64_t samplerate = 0;
    const std::string bytes = sessionStream(kSessions + name + ".sr", &samplerate);
    // A millisecond or so of samples a piece, whatever the rate.
    const size_t piece = std::max<size_t>(1000, static_cast<size_t>(samplerate / 1000));
    expectFollowedAlike(dir, bytes,
                        {"--input-format", "binary", "--samplerate", std::to_string(samplerate),
                         "--format", "jsonl"},
                        piece, name);
  }
}

// Random frames and a stretch of idle line written, the pipe held open: every
// frame is on the output before the stream ends.
struct HeldOpen {
  test_helpers::ScratchDir dir;
  std::string bytes;
  std::vector<std::string> args;
  CommandResult after;

  explicit HeldOpen(const std::vector<std::string>& format) {
    bytes = randomStream(dir, 8, 4, 100);
    args = with(
        {"--input-format", "binary", "--samplerate", "1MHz", "--ldf", kExample + ".ldf", "--quiet"},
        format);
    after = runLindec(with({"decode", dir.write("input", bytes)}, args));
  }
};

TEST(Follow, AStreamHeldOpenShowsEveryFrameBeforeItEnds) {
  HeldOpen held({});
  ASSERT_EQ(held.after.exitCode, 0) << held.after.err;
  ASSERT_EQ(lineCount(held.after.out), 8u);
  FedLindec live(with({"decode", "-", "--follow"}, held.args), held.dir.path());
  live.feed(held.bytes, 1000, 100us);
  EXPECT_TRUE(live.waitFor([&](const std::string& out) { return out == held.after.out; }))
      << live.outputSoFar();
  const CommandResult ended = live.finish();
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(ended.out, held.after.out);
}

TEST(Follow, CtrlCEndsWithTheWholeOutputAndExitCode130) {
  HeldOpen held({"--format", "jsonl"});
  ASSERT_EQ(held.after.exitCode, 0) << held.after.err;
  FedLindec live(with({"decode", "-", "--follow"}, held.args), held.dir.path());
  live.feed(held.bytes);
  // Once the frames are out, the reader has had every sample.
  ASSERT_TRUE(live.waitFor([&](const std::string& out) {
    return lineCount(out) + 3 >= lineCount(held.after.out);  // all but the layers' result lines
  }));
  live.interrupt();
  const CommandResult stopped = live.finish();
  EXPECT_EQ(stopped.exitCode, 130) << stopped.err;
  EXPECT_EQ(stopped.out, held.after.out);
  EXPECT_NE(stopped.err.find("interrupted"), std::string::npos) << stopped.err;
}

TEST(Follow, AFileIsFollowedAsItGrows) {
  HeldOpen held({});
  ASSERT_EQ(lineCount(held.after.out), 8u);
  const std::string path = held.dir.file("growing.bin");
  const size_t half = held.bytes.size() / 2;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(held.bytes.data(), 1, half, file);
  std::fflush(file);
  FedLindec live(with({"decode", path, "--follow"}, held.args), held.dir.path());
  ASSERT_TRUE(live.waitFor([](const std::string& out) { return lineCount(out) >= 2; }))
      << live.outputSoFar();
  std::fwrite(held.bytes.data() + half, 1, held.bytes.size() - half, file);
  std::fclose(file);
  EXPECT_TRUE(live.waitFor([&](const std::string& out) { return out == held.after.out; }))
      << live.outputSoFar();
  // A file has no end of its own while it is followed: Ctrl-C ends it.
  live.interrupt();
  const CommandResult stopped = live.finish();
  EXPECT_EQ(stopped.exitCode, 130) << stopped.err;
  EXPECT_EQ(stopped.out, held.after.out);
}

TEST(Follow, PcapngReachesTsharkWhileTheStreamIsStillWritten) {
  const test_helpers::ScratchDir dir;
  const std::string input = dir.write("frames.bin", randomStream(dir, 10, 5, 100));
  // The writer holds the pipe open until it is told to stop; tshark must
  // have printed all ten frames before that.
  const CommandResult run = runShell(
      "{ cat " + shellQuoted(input) +
      "; sleep 60 & echo $! > \"$TMP/sleep\"; wait; } | $LINDEC decode - --input-format binary "
      "--samplerate 1MHz --ldf " +
      shellQuoted(kExample + ".ldf") +
      " --quiet --follow --format pcapng | tshark -l -i - -T fields -e lin.frame_id "
      "> \"$TMP/ids\" 2>/dev/null &\n"
      "n=0; for i in $(seq 300); do n=$(wc -l < \"$TMP/ids\"); [ \"$n\" -ge 10 ] && break; "
      "sleep 0.1; done\n"
      "echo \"live $n\"; kill $(cat \"$TMP/sleep\"); wait; echo \"after $(wc -l < \"$TMP/ids\")\"");
  EXPECT_NE(run.out.find("live 10\n"), std::string::npos) << run.out << run.err;
  EXPECT_NE(run.out.find("after 10\n"), std::string::npos) << run.out << run.err;
}

// stats --follow on `bytes` in intervals of `interval` seconds, against
// stats --format json on the file of those bytes.
void expectIntervalsAddUp(const test_helpers::ScratchDir& dir, const std::string& bytes,
                          const std::vector<std::string>& args, const std::string& interval,
                          const std::string& what) {
  SCOPED_TRACE(what);
  const CommandResult whole =
      runLindec(with({"stats", dir.write("input", bytes), "--format", "json"}, args));
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  FedLindec live(with({"stats", "-", "--follow", "--interval", interval}, args), dir.path());
  live.feed(bytes, 5000, 300us);
  const CommandResult followed = live.finish();
  ASSERT_EQ(followed.exitCode, 0) << followed.err;

  std::vector<nlohmann::json> intervals;
  std::string last;
  size_t begin = 0;
  while (begin < followed.out.size()) {
    const size_t end = followed.out.find('\n', begin);
    const std::string line = followed.out.substr(begin, end - begin);
    begin = end + 1;
    if (begin < followed.out.size()) {
      intervals.push_back(nlohmann::json::parse(line));
    } else {
      last = line;
    }
  }
  // The whole analysis comes last, as stats --format json writes it.
  EXPECT_EQ(last + "\n", whole.out);
  const nlohmann::json analysis = nlohmann::json::parse(whole.out);
  ASSERT_GT(intervals.size(), 3u);
  uint64_t frames = 0, errors = 0;
  std::map<int, std::map<std::string, uint64_t>> byId;
  std::map<std::string, uint64_t> events;
  int64_t reached = 0;
  for (const nlohmann::json& interval : intervals) {
    ASSERT_EQ(interval["type"], "interval");
    EXPECT_EQ(interval["start"].get<int64_t>(), reached);  // one after another, no gaps
    reached = interval["end"].get<int64_t>();
    frames += interval["frames"].get<uint64_t>();
    errors += interval["errors"].get<uint64_t>();
    for (const auto& [type, n] : interval["events"].items())
      events[type] += n.get<uint64_t>();
    for (const nlohmann::json& id : interval["ids"]) {
      auto& counts = byId[id["id"].get<int>()];
      counts["headers"] += id["headers"].get<uint64_t>();
      counts["answered"] += id["answered"].get<uint64_t>();
      for (const auto& [kind, n] : id["errors"].items())
        counts[kind] += n.get<uint64_t>();
    }
  }
  EXPECT_EQ(frames, analysis["bus"]["frames"].get<uint64_t>());
  EXPECT_EQ(errors, analysis["bus"]["errors"].get<uint64_t>());
  std::map<std::string, uint64_t> wholeEvents;
  for (const nlohmann::json& event : analysis["events"])
    ++wholeEvents[event["type"].get<std::string>()];
  for (const auto& [type, n] : wholeEvents)
    EXPECT_EQ(events[type], n) << type;
  ASSERT_EQ(byId.size(), analysis["ids"].size());
  for (const nlohmann::json& id : analysis["ids"]) {
    auto& counts = byId[id["id"].get<int>()];
    EXPECT_EQ(counts["headers"], id["headers"].get<uint64_t>());
    EXPECT_EQ(counts["answered"], id["answered"].get<uint64_t>());
    for (const auto& [kind, n] : id["errors"].items())
      EXPECT_EQ(counts[kind], n.get<uint64_t>()) << kind;
  }
}

TEST(Follow, StatsIntervalsAddUpToTheWholeAnalysis) {
  const test_helpers::ScratchDir dir;
  expectIntervalsAddUp(
      dir, randomStream(dir, 120, 6, 0),
      {"--input-format", "binary", "--samplerate", "1MHz", "--ldf", kExample + ".ldf", "--quiet"},
      "0.05", "random frames");
  // The example's go-to-sleep, sleep and wake-up, decided in later
  // intervals than they begin in.
  expectIntervalsAddUp(dir, readWhole(kExample + ".vcd"), {"--ldf", kExample + ".ldf", "--quiet"},
                       "0.5", "the example");
}

TEST(Follow, RefusesWhatCannotBeLive) {
  const std::string sr = kSessions + "sigrok-dumps__lin_generated_burst.sr";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"decode", sr, "--follow"}, "--follow reads a raw sample stream"},
      {{"decode", "-", "--follow", "--window", "0"}, "--window 0"},
      {{"decode", "-", "--follow", "--ldf", "auto"}, "--ldf auto"},
      {{"decode", "-", "--follow", "--bus", "0"}, "--bus"},
      {{"decode", "-", "--follow", "--end-time", "1"}, "--end-time"},
      {{"stats", "-", "--interval", "1"}, "--interval"},
      {{"decode", "-", "--follow", "--interval", "1"}, "--interval"},
      {{"stats", "-", "--follow", "--interval", "0"}, "positive number of seconds"},
  };
  for (const auto& [args, message] : cases) {
    const CommandResult refused = runLindec(args);
    EXPECT_EQ(refused.exitCode, 2) << args.back() << ": " << refused.err;
    EXPECT_NE(refused.err.find(message), std::string::npos) << refused.err;
  }
  // A live pipe is VCD unless it is named a raw stream.
  const test_helpers::ScratchDir dir;
  FedLindec csv({"decode", "-", "--follow"}, dir.path());
  csv.feed("time_ns,lin\n0,1\n");
  const CommandResult refused = csv.finish();
  EXPECT_EQ(refused.exitCode, 2) << refused.err;
  EXPECT_NE(refused.err.find("read as VCD"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace lindec::cli
