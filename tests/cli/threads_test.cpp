// The output of a decode is the same byte for byte whatever the threads that
// read the capture and format the records: on the real sessions and on
// rendered ones whose chunk borders fall inside bytes, breaks and sync
// fields.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/run_lindec.h"

namespace lindec::cli {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = LINDEC_SOURCE_DIR "/examples/";

// Every thread count gives what one thread gives, text and JSON Lines.
void expectSameOutputAnyThreads(const std::string& capture, const std::vector<std::string>& extra) {
  for (const char* format : {"text", "jsonl"}) {
    std::vector<std::string> args = {"decode", capture, "--format", format, "--color", "always"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<std::string> one = args;
    one.insert(one.end(), {"--threads", "1"});
    const CommandResult reference = runLindec(one);
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    ASSERT_FALSE(reference.out.empty());
    for (const char* threads : {"2", "5", ""}) {  // "": the default, every core
      std::vector<std::string> many = args;
      if (*threads) many.insert(many.end(), {"--threads", threads});
      const CommandResult result = runLindec(many);
      EXPECT_EQ(result.exitCode, 0) << result.err;
      EXPECT_TRUE(result.out == reference.out)
          << capture << ", " << format << ", threads '" << threads << "' differ from 1 thread";
      EXPECT_EQ(result.err, reference.err);
    }
  }
}

TEST(Threads, RealSessionsDecodeAlike) {
  const fs::path dir = LINDEC_SOURCE_DIR "/tests/fixtures/sessions";
  ASSERT_TRUE(fs::exists(dir)) << "missing fixtures " << dir;
  size_t sessions = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".sr") continue;
    ++sessions;
    expectSameOutputAnyThreads(entry.path().string(), {});
  }
  EXPECT_GT(sessions, 0u);
}

// 19200 baud at 1 MHz is 52.08 samples a bit: chunks of 997 samples end
// inside bytes and breaks, of 52 near bit edges, of 4099 inside frames.
TEST(Threads, RenderedSessionsWithSmallChunksDecodeAlike) {
  const fs::path dir = fs::temp_directory_path() / ("lindec-threads-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const char* chunk : {"52", "997", "4099"}) {
    const std::string session = (dir / (std::string("chunks-") + chunk + ".sr")).string();
    const CommandResult made =
        runLindec({"synth", "--random", "60", "--seed", chunk, "--ldf",
                   kExamples + "body_cluster.ldf", "--chunk-bytes", chunk, "-o", session});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    expectSameOutputAnyThreads(session, {"--ldf", kExamples + "body_cluster.ldf"});
  }
  fs::remove_all(dir);
}

// Several buses of one session, each stitched from the shared chunks on a
// reader of its own: small chunks, at three rates, so that the lanes run
// ahead of each other and wait, and one bus without an LDF. Quiet: the
// buses' log lines come in the order their decoders start.
TEST(Threads, SeveralBusesOfASessionDecodeAlike) {
  const fs::path dir =
      fs::temp_directory_path() / ("lindec-bus-threads-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string ldf = kExamples + "body_cluster.ldf";
  std::vector<std::string> synth = {"synth", "--random",      "80", "--seed", "5", "--ldf",
                                    ldf,     "--chunk-bytes", "997"};
  const char* bauds[] = {"19200", "9600", "10417"};
  for (int k = 0; k < 3; ++k) {
    const std::string script = (dir / ("bus" + std::to_string(k) + ".lin")).string();
    ASSERT_TRUE(std::ofstream(script) << "baud " << bauds[k] << "\n");
    synth.insert(synth.end(), {"--bus-script", "LIN" + std::to_string(k + 1) + "=" + script});
  }
  const std::string session = (dir / "buses.sr").string();
  synth.insert(synth.end(), {"-o", session});
  const CommandResult made = runLindec(synth);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  expectSameOutputAnyThreads(
      session, {"--quiet", "--bus", "LIN2:" + ldf, "--bus", "LIN1:" + ldf, "--bus", "LIN3"});
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lindec::cli
