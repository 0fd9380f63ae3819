// Captures read as streams of small blocks: the blocks joined are the list
// readCapture gives, the facts are the same, the sample period is known
// when the stream opens, and errors past the first blocks still come
// through the stream.
#include "capture/transition_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "capture/csv.h"
#include "capture/raw_samples.h"
#include "capture/sigrok.h"
#include "capture/vcd.h"
#include "tests/capture/session_files.h"
#include "tests/capture/test_files.h"

namespace lindec::capture {
namespace {

using test::expectSameFacts;

using test::Edge;
using test::edges;

const std::string kFixtures = std::string(LINDEC_CAPTURES_DIR_IN_TREE);
const std::string kExamples = std::string(LINDEC_EXAMPLES_DIR);

// Every block of `path` read `block` transitions at a time; each block
// holds at least one and at most `block` transitions.
std::vector<host::Transition> readInBlocks(const std::string& path, ReadOptions options,
                                           size_t block, CaptureInfo* info, std::string* error) {
  options.blockTransitions = block;
  std::unique_ptr<TransitionStream> stream = openCapture(path, options, error);
  std::vector<host::Transition> all;
  if (!stream) return all;
  std::vector<host::Transition> part;
  for (;;) {
    part.clear();
    if (!stream->next(&part)) break;
    EXPECT_FALSE(part.empty());
    EXPECT_LE(part.size(), block);
    all.insert(all.end(), part.begin(), part.end());
  }
  *error = stream->error();
  *info = stream->info();
  return all;
}

struct StreamCase {
  std::string path;
  std::string channel;
  unsigned threads = 1;
};

// Several changes under one timestamp, so that a later change cancels one
// that a block border would otherwise already have handed on; enough of
// them that the builder drops the entries it handed on.
std::string sameTimeVcd() {
  std::string body = "$timescale 1 ns $end\n$var wire 1 ! rx $end\n$enddefinitions $end\n";
  for (int t = 0; t < 6000; ++t) {
    body += "#" + std::to_string(t * 10) + "\n";
    body += (t % 3 == 0) ? "1!\n0!\n1!\n" : (t % 3 == 1) ? "0!\n1!\n" : "x!\n0!\n";
  }
  return body + "#70000\n";
}

std::vector<StreamCase> streamCases() {
  std::vector<StreamCase> cases = {
      {kFixtures + "/TLIN_IDLE.sr", ""},
      {kFixtures + "/TLIN_IDLE.sr", "", 3},
      {kFixtures + "/burst.sr", "", 2},
      {kFixtures + "/TLIN_IDLE.sigrok.csv", ""},
      {kFixtures + "/burst.export_spaced.csv", "Channel 0"},
      {kExamples + "/body_cluster.vcd", ""},
      {std::string(LINDEC_CAPTURE_FIXTURES) + "/nested_scopes.vcd", "lin.rx"},
  };
  const std::string vcd = test::writeTemp("same_time.vcd", sameTimeVcd());
  cases.push_back({vcd, ""});
  // Rows that repeat a level or replace the row before at the same ns.
  std::string csv = "time_ns,rx,tx\n";
  for (int t = 0; t < 60; ++t)
    csv += std::to_string(t / 2 * 7) + "," + std::to_string((t * t) % 3 == 0) + ",0\n";
  cases.push_back({test::writeTemp("rows.csv", csv), "rx"});
  // A session of many small chunks, stitched on one thread and on three.
  std::vector<host::Transition> line;
  for (int i = 0; i < 200; ++i)
    line.push_back({i * 37 + (i % 5), static_cast<uint8_t>(i % 2)});
  std::string error;
  const std::string sr = test::tempPath("chunks.sr");
  SigrokWriteOptions write;
  write.chunkBytes = 300;
  EXPECT_TRUE(writeSigrok(sr, line, 1000000000, write, &error)) << error;
  cases.push_back({sr, ""});
  cases.push_back({sr, "", 3});
  return cases;
}

TEST(TransitionStream, SmallBlocksJoinToTheWholeCaptureInEveryFormat) {
  for (const StreamCase& c : streamCases()) {
    SCOPED_TRACE(c.path + " threads " + std::to_string(c.threads));
    ReadOptions options;
    options.channel = c.channel;
    Capture whole;
    std::string error;
    ASSERT_TRUE(readCapture(c.path, options, &whole, &error)) << error;
    options.threads = c.threads;
    for (size_t block : {1, 2, 3, 7, 64}) {
      CaptureInfo info;
      const std::vector<host::Transition> joined =
          readInBlocks(c.path, options, block, &info, &error);
      EXPECT_EQ(error, "");
      EXPECT_EQ(edges(joined), edges(whole.transitions)) << "block " << block;
      expectSameFacts(info, whole);
    }
  }
}

// The decoder takes the sample period before the first block: it must be
// the one the whole file gives, for every capture the tests read.
TEST(TransitionStream, SamplePeriodIsKnownWhenTheStreamOpens) {
  const std::string nested = std::string(LINDEC_CAPTURE_FIXTURES) + "/nested_scopes.vcd";
  const struct {
    std::string path;
    const char* channel;
    int64_t periodNs;
  } cases[] = {
      {kFixtures + "/TLIN_IDLE.sr", "", 5000},
      {kFixtures + "/burst.sr", "", 1000},
      {kFixtures + "/TLIN_IDLE.sigrok.csv", "", 5000},
      {kFixtures + "/burst.export_spaced.csv", "0", 1000},
      {kExamples + "/body_cluster.vcd", "", 1},
      {nested, "lin.rx", 1000},
      {nested, "clk", 1000},
      {nested, "4", 500},
  };
  for (const auto& c : cases) {
    ReadOptions options;
    options.channel = c.channel;
    options.blockTransitions = 1;
    std::string error;
    std::unique_ptr<TransitionStream> stream = openCapture(c.path, options, &error);
    ASSERT_TRUE(stream) << error;
    EXPECT_EQ(stream->info().samplePeriodNs, c.periodNs) << c.path << " " << c.channel;
    Capture whole;
    ASSERT_TRUE(readCapture(c.path, options, &whole, &error)) << error;
    EXPECT_EQ(whole.samplePeriodNs, c.periodNs) << c.path << " " << c.channel;
  }
}

// Text files longer than the read-ahead, broken near their end: the stream
// opens, hands on blocks, and then fails with readCapture's message.
TEST(TransitionStream, AFaultPastTheFirstBlocksEndsTheStreamWithItsMessage) {
  const size_t rows = kDefaultBlockTransitions + 1000;
  std::string csv = "time_ns,rx\n";
  std::string vcd = "$timescale 1 ns $end\n$var wire 1 ! rx $end\n$enddefinitions $end\n";
  for (size_t i = 0; i < rows; ++i) {
    csv += std::to_string(i * 10) + "," + std::to_string(i % 2) + "\n";
    vcd += "#" + std::to_string(i * 10) + "\n" + std::to_string(i % 2) + "!\n";
  }
  csv += "5,1\n";
  vcd += "#5\n";
  // A session whose second chunk is damaged inside its deflated bytes, which
  // only inflating it finds.
  std::string samples;
  uint32_t noise = 12345;
  for (int i = 0; i < 20000; ++i) {
    noise = noise * 1103515245u + 12345u;
    samples += static_cast<char>((noise >> 16) & 3);
  }
  const std::string broken = test::tempPath("damaged.sr");
  ASSERT_TRUE(test::writeZip(broken, {{"version", "2"},
                                      {"metadata", test::metadata("1 MHz", 1, {{1, "lin"}})},
                                      {"logic-1-1", samples},
                                      {"logic-1-2", samples}}));
  std::ifstream file(broken, std::ios::binary);
  std::string zip((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t second = zip.find("logic-1-2");
  ASSERT_NE(second, std::string::npos);
  for (size_t i = second + 40; i < second + 60; ++i)
    zip[i] = static_cast<char>(zip[i] ^ 0x5a);
  test::writeTemp("damaged.sr", zip);
  const std::string paths[] = {test::writeTemp("late.csv", csv), test::writeTemp("late.vcd", vcd),
                               broken};
  for (const std::string& path : paths) {
    for (unsigned threads : {1u, 3u}) {
      SCOPED_TRACE(path + " threads " + std::to_string(threads));
      ReadOptions options;
      options.threads = threads;
      Capture whole;
      std::string expected;
      ASSERT_FALSE(readCapture(path, options, &whole, &expected));
      options.blockTransitions = 1000;
      std::string error;
      std::unique_ptr<TransitionStream> stream = openCapture(path, options, &error);
      ASSERT_TRUE(stream) << error;
      std::vector<host::Transition> block;
      size_t blocks = 0;
      while (stream->next(&block)) {
        block.clear();
        ++blocks;
      }
      EXPECT_GE(blocks, 1u);
      EXPECT_EQ(stream->error(), expected);
      EXPECT_FALSE(stream->next(&block));
    }
  }
}

// A raw stream from a pipe is decoded as it comes: the first blocks arrive
// while the writer still holds the pipe open.
TEST(TransitionStream, RawSamplesFromAPipeArriveBeforeTheWriterCloses) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* in = fdopen(fds[0], "rb");
  ASSERT_NE(in, nullptr);
  // 1 MHz: sample i at i us; the level changes at every sample.
  std::string samples;
  for (int i = 0; i < 32; ++i)
    samples += static_cast<char>(i % 2);
  ASSERT_EQ(write(fds[1], samples.data(), samples.size()), static_cast<ssize_t>(samples.size()));

  ReadOptions options;
  options.blockTransitions = 4;
  std::string error;
  std::unique_ptr<TransitionStream> stream =
      openRawSamples(in, "pipe", {1000000, 1}, options, &error);
  ASSERT_TRUE(stream) << error;
  // Should the reader wait for the end, the writer closes after a while, so
  // that the test fails instead of hanging.
  std::atomic<bool> delivered{false};
  std::atomic<bool> closed{false};
  std::thread writer([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!delivered && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const char more[] = {0, 0, 1};
    EXPECT_EQ(write(fds[1], more, sizeof more), 3);
    closed = true;
    close(fds[1]);
  });
  std::vector<host::Transition> first;
  ASSERT_TRUE(stream->next(&first)) << stream->error();
  EXPECT_FALSE(closed);
  delivered = true;
  writer.join();

  std::vector<host::Transition> all = first;
  std::vector<host::Transition> block;
  while (stream->next(&block)) {
    all.insert(all.end(), block.begin(), block.end());
    block.clear();
  }
  EXPECT_EQ(stream->error(), "");
  std::vector<Edge> expected;
  for (int i = 0; i < 32; ++i)
    expected.emplace_back(i * 1000, i % 2);
  expected.emplace_back(32000, 0);
  expected.emplace_back(34000, 1);
  EXPECT_EQ(edges(all), expected);
  EXPECT_EQ(stream->info().sampleCount, 35u);
  std::fclose(in);
}

}  // namespace
}  // namespace lindec::capture
