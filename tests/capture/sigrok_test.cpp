// Sessions built entry by entry: layouts the writer does not produce, and
// broken ones.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "capture/sigrok.h"
#include "tests/capture/session_files.h"
#include "tests/capture/test_files.h"

namespace lindec::capture {
namespace {

using test::Edge;
using test::edges;
using test::metadata;
using test::tempPath;
using test::ZipEntries;

// `count` samples of `unit` bytes, all bits 0 except `bit`, which is 1 from
// each odd-numbered entry of `edges` (a sample number) to the next.
std::string samplesWithBit(unsigned unit, unsigned bit, size_t count,
                           const std::vector<size_t>& edges, uint8_t first) {
  std::string data(count * unit, '\0');
  uint8_t level = first;
  size_t e = 0;
  for (size_t i = 0; i < count; ++i) {
    if (e < edges.size() && edges[e] == i) {
      level ^= 1;
      ++e;
    }
    // Noise on another byte, which must not be read.
    if (unit > 1) data[i * unit + (bit / 8 + 1) % unit] = static_cast<char>(i * 37);
    if (level) data[i * unit + bit / 8] |= static_cast<char>(1 << (bit % 8));
  }
  return data;
}

// One thread reads the chunks in turn through libzip; several inflate and
// scan them apart and stitch them: every read is checked both ways.
constexpr unsigned kThreadChoices[] = {1, 3};

Capture readOk(const ZipEntries& entries, const std::string& channel = "", unsigned threads = 1) {
  const std::string path = tempPath("s.sr");
  EXPECT_TRUE(test::writeZip(path, entries));
  ReadOptions options;
  options.channel = channel;
  options.threads = threads;
  Capture capture;
  std::string error;
  EXPECT_TRUE(readSigrok(path, options, &capture, &error)) << error;
  return capture;
}

// A probe's number is its bit, as the analyser counts its channels.
TEST(SigrokProbes, ChosenByNameOrBitNumber) {
  // unitsize 2: probe 12 is bit 3 of the second byte.
  const std::string data = samplesWithBit(2, 11, 1000, {100, 350, 351, 900}, 1);
  const ZipEntries entries = {{"version", "2"},
                              {"metadata", metadata("1 MHz", 2, {{1, "clk"}, {12, "LIN"}})},
                              {"logic-1-1", data}};
  const std::vector<Edge> lin = {{0, 1},      {100000, 0}, {350000, 1},
                                 {351000, 0}, {900000, 1}, {999000, 1}};
  for (const char* request : {"LIN", "11"}) {
    const Capture capture = readOk(entries, request, 2);
    EXPECT_EQ(capture.channel, "LIN");
    EXPECT_EQ(edges(capture.transitions), lin);
    EXPECT_EQ(capture.sampleCount, 1000u);
    EXPECT_EQ(capture.samplerateHz, 1000000u);
    EXPECT_EQ(capture.samplePeriodNs, 1000);
    EXPECT_EQ(capture.format, "sr");
  }
  const Capture clk = readOk(entries, "0");  // bit 0 holds only noise
  EXPECT_EQ(clk.channel, "clk");
  EXPECT_TRUE(test::isWellFormed(clk.transitions));
}

// Chunks go in number order whatever their order in the zip, so -10 comes
// after -9; a single `logic-1` entry is read like one chunk.
TEST(SigrokChunks, ReadInNumberOrder) {
  const size_t perChunk = 64;
  std::vector<size_t> edgeAt;
  for (size_t k = 0; k < 12; ++k)
    edgeAt.push_back(k * perChunk + k);  // one edge per chunk, at a different place in each
  const std::string all = samplesWithBit(3, 20, 12 * perChunk, edgeAt, 0);
  ZipEntries chunked = {{"metadata", metadata("1 kHz", 3, {{21, "rx"}})}};
  for (int k : {10, 2, 1, 12, 3, 4, 5, 6, 7, 8, 9, 11}) {
    chunked.emplace_back("logic-1-" + std::to_string(k),
                         all.substr((k - 1) * perChunk * 3, perChunk * 3));
  }
  const ZipEntries single = {{"metadata", metadata("1 kHz", 3, {{21, "rx"}})}, {"logic-1", all}};
  // The edge at sample 0 makes the first sample 1; 1 kHz: 1 ms a sample.
  std::vector<Edge> expected = {{0, 1}};
  for (int64_t k = 1; k < 12; ++k)
    expected.emplace_back(k * 65 * 1000000, (k + 1) % 2);
  expected.emplace_back((12 * 64 - 1) * 1000000, 0);
  for (const ZipEntries* entries : {&std::as_const(chunked), &single}) {
    for (unsigned threads : kThreadChoices) {
      const Capture capture = readOk(*entries, "", threads);
      EXPECT_EQ(edges(capture.transitions), expected) << threads << " threads";
      EXPECT_EQ(capture.sampleCount, 12 * perChunk);
    }
  }
}

// Chunk borders anywhere: on a change, just after one, inside long runs,
// empty chunks, and chunks of one sample. Stored and deflated entries alike
// (libzip stores what does not shrink), at every unitsize the word scan
// treats apart; above 1 GHz, where samples on both sides of a border can
// share a nanosecond.
TEST(SigrokChunks, StitchedAcrossEveryKindOfBorder) {
  for (auto [unit, rate] : {std::pair{1u, "2 MHz"}, std::pair{2u, "2 MHz"}, std::pair{3u, "2 MHz"},
                            std::pair{8u, "2 MHz"}, std::pair{1u, "3 GHz"}}) {
    const unsigned bit = unit * 8 - 3;
    std::vector<size_t> edgeAt;
    for (size_t e = 5; e < 3000; e += 1 + (e * 31) % 97)
      edgeAt.push_back(e);
    const std::string all = samplesWithBit(unit, bit, 3000, edgeAt, 1);
    // Borders (in samples) at edges, one past them, and arbitrary places.
    const size_t borders[] = {0,         1,   5,    6,    6,    100,  101,  102,
                              edgeAt[9], 999, 1000, 1731, 2048, 2999, 3000, 3000};
    ZipEntries entries = {
        {"metadata", metadata(rate, static_cast<int>(unit), {{static_cast<int>(bit + 1), "rx"}})}};
    for (size_t k = 0; k + 1 < std::size(borders); ++k) {
      entries.emplace_back("logic-1-" + std::to_string(k + 1),
                           all.substr(borders[k] * unit, (borders[k + 1] - borders[k]) * unit));
    }
    const Capture whole = readOk({entries[0], {"logic-1", all}});
    for (unsigned threads : kThreadChoices) {
      const Capture chunked = readOk(entries, "", threads);
      EXPECT_EQ(edges(chunked.transitions), edges(whole.transitions))
          << "unitsize " << unit << ", " << threads << " threads";
      EXPECT_EQ(chunked.sampleCount, 3000u);
    }
  }
}

// Above 1 GHz consecutive samples can share a nanosecond; the later sample
// wins, and times still strictly increase.
TEST(SigrokTimes, SamplesFasterThanANanosecondStillGiveIncreasingTimes) {
  const std::string data = samplesWithBit(1, 0, 40, {1, 2, 4, 9, 10, 30}, 1);
  const Capture capture =
      readOk({{"metadata", metadata("3 GHz", 1, {{1, "rx"}})}, {"logic-1-1", data}});
  EXPECT_TRUE(test::isWellFormed(capture.transitions));
  EXPECT_EQ(capture.samplePeriodNs, 1);
  EXPECT_EQ(capture.samplerateHz, 3000000000u);
  // Samples 0, 1, 2 all lie at 0 ns: sample 2 (level 1) stands. Sample 4
  // (1.33 ns) goes to 0; 9 and 10 lie at 3 ns: 10 stands, level 0.
  EXPECT_EQ(edges(capture.transitions), (std::vector<Edge>{{0, 1}, {1, 0}, {10, 1}, {13, 1}}));
}

struct BadSession {
  const char* name;
  ZipEntries entries;
  const char* channel;
  std::vector<std::string> fragments;
};

class BadSessionTest : public ::testing::TestWithParam<BadSession> {};

TEST_P(BadSessionTest, FailsNamingTheEntry) {
  const BadSession& c = GetParam();
  const std::string path = tempPath("bad.sr");
  ASSERT_TRUE(test::writeZip(path, c.entries));
  for (unsigned threads : kThreadChoices) {
    ReadOptions options;
    options.channel = c.channel;
    options.threads = threads;
    Capture capture;
    std::string error;
    ASSERT_FALSE(readSigrok(path, options, &capture, &error));
    EXPECT_EQ(error.rfind(path, 0), 0u) << error;
    for (const std::string& f : c.fragments)
      EXPECT_NE(error.find(f), std::string::npos) << "missing '" << f << "' in: " << error;
  }
}

const std::string kMeta = metadata("1 MHz", 2, {{1, "rx"}, {2, "tx"}});

INSTANTIATE_TEST_SUITE_P(
    Entries, BadSessionTest,
    ::testing::Values(
        BadSession{"no_metadata", {{"version", "2"}, {"logic-1-1", "ab"}}, "", {"'metadata'"}},
        BadSession{"no_device", {{"metadata", "[global]\nx=1\n"}}, "", {"metadata: no [device 1]"}},
        BadSession{"no_samplerate",
                   {{"metadata", "[device 1]\nunitsize=1\nprobe1=rx\n"}},
                   "",
                   {"metadata: no samplerate"}},
        BadSession{"bad_samplerate",
                   {{"metadata", "[device 1]\nsamplerate=fast\nunitsize=1\nprobe1=rx\n"}},
                   "",
                   {"metadata:2: bad samplerate 'fast'"}},
        BadSession{"no_unitsize",
                   {{"metadata", "[device 1]\nsamplerate=1 MHz\nprobe1=rx\n"}},
                   "",
                   {"metadata: no unitsize"}},
        BadSession{"bad_unitsize",
                   {{"metadata", "[device 1]\nsamplerate=1 MHz\nunitsize=9\nprobe1=rx\n"}},
                   "",
                   {"metadata:3: bad unitsize '9'"}},
        BadSession{"probe_beyond_unitsize",
                   {{"metadata", "[device 1]\nsamplerate=1 MHz\nunitsize=1\nprobe9=rx\n"}},
                   "",
                   {"metadata: probe9 'rx' lies beyond unitsize 1"}},
        BadSession{
            "no_probe", {{"metadata", metadata("1 MHz", 1, {})}}, "", {"metadata: no probe"}},
        BadSession{"several_probes",
                   {{"metadata", kMeta}, {"logic-1-1", "abcd"}},
                   "",
                   {"metadata:", "2 probes", "0 'rx', 1 'tx'"}},
        BadSession{"probe_not_found",
                   {{"metadata", kMeta}, {"logic-1-1", "abcd"}},
                   "D2",
                   {"metadata:", "no probe 'D2'", "0 'rx', 1 'tx'"}},
        BadSession{"no_chunks",
                   {{"metadata", kMeta}, {"logic-2-1", "ab"}},
                   "rx",
                   {"no logic chunks", "'logic-1-1'"}},
        BadSession{"chunk_gap",
                   {{"metadata", kMeta}, {"logic-1-1", "ab"}, {"logic-1-3", "ab"}},
                   "rx",
                   {": logic-1-2: chunk missing"}},
        BadSession{"chunk_length",
                   {{"metadata", kMeta}, {"logic-1-1", "abcd"}, {"logic-1-2", "abc"}},
                   "rx",
                   {": logic-1-2: length 3 is not a multiple of unitsize 2"}},
        BadSession{"no_samples",
                   {{"metadata", kMeta}, {"logic-1-1", ""}},
                   "rx",
                   {"logic-1-1: no samples"}}),
    [](const ::testing::TestParamInfo<BadSession>& info) { return std::string(info.param.name); });

// A session whose second chunk is damaged inside its deflate data, or
// cut short: the error names that entry, on one thread and on several.
TEST(BadSession, DamagedChunkIsNamed) {
  std::vector<size_t> edgeAt;
  for (size_t e = 3; e < 200000; e += 50 + e % 37)
    edgeAt.push_back(e);
  const std::string samples = samplesWithBit(1, 0, 200000, edgeAt, 1);
  const std::string path = tempPath("damaged.sr");
  ASSERT_TRUE(test::writeZip(path, {{"metadata", metadata("1 MHz", 1, {{1, "rx"}})},
                                    {"logic-1-1", samples.substr(0, 100000)},
                                    {"logic-1-2", samples.substr(100000)},
                                    {"logic-1-3", samples.substr(0, 1000)}}));
  std::ifstream in(path, std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The data of logic-1-2 follows its local header and name.
  const size_t name = good.find("logic-1-2");
  ASSERT_NE(name, std::string::npos);
  const size_t data = name + std::string("logic-1-2").size();
  for (size_t at : {data + 40, data + 400}) {
    std::string damaged = good;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
    ASSERT_EQ(test::writeTemp("damaged.sr", damaged), path);
    for (unsigned threads : kThreadChoices) {
      ReadOptions options;
      options.threads = threads;
      Capture capture;
      std::string error;
      EXPECT_FALSE(readSigrok(path, options, &capture, &error)) << threads << " threads";
      EXPECT_EQ(error.rfind(path + ": logic-1-2: ", 0), 0u) << error;
    }
  }
}

TEST(BadSession, TruncatedArchiveIsToldApartFromAnyOtherFile) {
  const std::string path = tempPath("cut.sr");
  ASSERT_TRUE(test::writeZip(path, {{"metadata", metadata("1 MHz", 1, {{1, "rx"}})},
                                    {"logic-1-1", std::string(5000, '\x01')}}));
  std::ifstream in(path, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string cut = test::writeTemp("cut.sr", whole.substr(0, whole.size() / 2));
  Capture capture;
  std::string error;
  EXPECT_FALSE(readSigrok(cut, {}, &capture, &error));
  EXPECT_EQ(error, cut + ": truncated or damaged zip archive (its directory is missing)");
}

TEST(BadSession, NotAZipArchive) {
  const std::string path = test::writeTemp("text.sr", "time_ns,rx\n0,1\n");
  Capture capture;
  std::string error;
  EXPECT_FALSE(readSigrok(path, {}, &capture, &error));
  EXPECT_EQ(error, path + ": not a zip archive (a sigrok session is one)");
}

}  // namespace
}  // namespace lindec::capture
