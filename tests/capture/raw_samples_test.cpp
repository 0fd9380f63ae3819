// Raw sample streams: the bit chosen, sample times as a session has them,
// and the streams that cannot be samples.
#include "capture/raw_samples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/capture/test_files.h"

namespace lindec::capture {
namespace {

using test::Edge;
using test::edges;

bool readBytes(const std::string& bytes, RawStreamLayout layout, const std::string& channel,
               Capture* out, std::string* error) {
  std::FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  ReadOptions options;
  options.channel = channel;
  const bool ok = readRawSamples(file, "stream", layout, options, out, error);
  std::fclose(file);
  return ok;
}

// Bit 9 of little-endian 16-bit words is bit 1 of each second byte; at
// 3 MHz sample i lies at floor(i * 1e9 / 3e6) ns.
TEST(RawSamples, BitOfLittleEndianWordsAtSessionTimes) {
  const std::string words("\x00\x02\xff\x02\xff\x00\x00\x00\x00\x02", 10);
  Capture c;
  std::string error;
  ASSERT_TRUE(readBytes(words, {3000000, 2}, "9", &c, &error)) << error;
  EXPECT_EQ(edges(c.transitions), (std::vector<Edge>{{0, 1}, {666, 0}, {1333, 1}}));
  EXPECT_EQ(c.sampleCount, 5u);
  EXPECT_EQ(c.samplePeriodNs, 333);
  EXPECT_EQ(c.channel, "9");
  // Without a channel, bit 0.
  ASSERT_TRUE(readBytes(words, {3000000, 2}, "", &c, &error)) << error;
  EXPECT_EQ(edges(c.transitions), (std::vector<Edge>{{0, 0}, {333, 1}, {1000, 0}, {1333, 0}}));
}

TEST(RawSamples, RefusesWhatIsNoStreamOfSamples) {
  struct {
    std::string bytes;
    RawStreamLayout layout;
    const char* channel;
    const char* message;
  } cases[] = {
      {"abc", {1000000, 2}, "", "stream: 3 bytes are not whole samples of unitsize 2"},
      {"", {1000000, 1}, "", "stream: no samples"},
      {"ab", {1000000, 1}, "8", "channels 0 to 7"},
      {"ab", {1000000, 1}, "D2", "channels 0 to 7"},
      {"ab", {0, 1}, "", "needs its samplerate"},
      {"ab", {1000000, 9}, "", "unitsize 9 is not 1 to 8"},
  };
  for (const auto& c : cases) {
    Capture capture;
    std::string error;
    EXPECT_FALSE(readBytes(c.bytes, c.layout, c.channel, &capture, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace lindec::capture
