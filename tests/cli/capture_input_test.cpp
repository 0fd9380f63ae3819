// Several channels of a capture given on standard input: spooled or
// streamed, they read as the same file read by name, and messages call it
// standard input.
#include "cli/capture_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace lindec::cli {
namespace {

// Binary mode keeps raw samples byte for byte. The temporary stream closes at the end of its
// statement, so the file is complete on return; using a leaf again replaces the file.
std::string writeTemp(const std::string& leaf, const std::string& content) {
  const std::string path = ::testing::TempDir() + "lindec_capture_input_" + leaf;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// Standard input reads `path` while it lives.
class StdinFrom {
 public:
  // Keeps a copy of the old descriptor before 0 is replaced, so that the destructor can put it
  // back.
  explicit StdinFrom(const std::string& path) : saved_(::dup(0)) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::dup2(fd, 0);
    ::close(fd);
    // An end-of-file mark left on stdin by an earlier read would outlast the change of descriptor.
    std::clearerr(stdin);
  }
  ~StdinFrom() {
    ::dup2(saved_, 0);
    ::close(saved_);
    std::clearerr(stdin);
  }

 private:
  int saved_;
};

// Joins the stream's blocks into one list per channel, in the order the channels were asked for. A
// stream that gives no block returns an empty list.
std::vector<std::vector<host::Transition>> readAll(capture::MultiTransitionStream* stream) {
  std::vector<std::vector<host::Transition>> blocks, lines;
  while (stream->next(&blocks)) {
    lines.resize(blocks.size());
    for (size_t k = 0; k < blocks.size(); ++k) {
      lines[k].insert(lines[k].end(), blocks[k].begin(), blocks[k].end());
      // Emptied after copying, so nothing is taken twice if `next` adds to the blocks.
      blocks[k].clear();
    }
  }
  return lines;
}

bool same(const std::vector<std::vector<host::Transition>>& a,
          const std::vector<std::vector<host::Transition>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k].size() != b[k].size()) return false;
    for (size_t i = 0; i < a[k].size(); ++i)
      if (a[k][i].time != b[k][i].time || a[k][i].level != b[k][i].level) return false;
  }
  return true;
}

TEST(CaptureInputChannels, StandardInputReadsAsTheFileByName) {
  std::string csv = "time_ns,a,b,c\n";
  std::string raw;
  for (int i = 0; i < 200; ++i) {
    // The columns repeat every 2, 3 and 7 rows, so mixed-up channels show. Row 3 is 30,1,1,0.
    csv += std::to_string(i * 10) + "," + std::to_string(i % 2) + "," + std::to_string(i % 3 == 0) +
           "," + std::to_string(i % 7 < 3) + "\n";
    raw += static_cast<char>(i * 37 % 256);
  }
  const struct {
    bool rawStream;
    std::string content;
    std::vector<std::string> channels;
  } cases[] = {
      {false, csv, {"c", "a"}},
      {true, raw, {"7", "0", "3"}},
  };
  for (const auto& c : cases) {
    CaptureInput byName;
    byName.rawStream = c.rawStream;
    byName.samplerateHz = 1000000;
    byName.path = writeTemp("input", c.content);
    capture::ReadOptions options;
    // Blocks this small make readAll join many of them.
    options.blockTransitions = 3;
    std::string error;
    auto file = openCaptureInputChannels(byName, options, c.channels, &error);
    ASSERT_TRUE(file) << error;
    const auto expected = readAll(file.get());
    ASSERT_EQ(expected.size(), c.channels.size());

    // Declared before `input` and so destroyed after it: standard input stays redirected while the
    // stream lives.
    StdinFrom redirect(byName.path);
    CaptureInput piped = byName;
    piped.path = "-";
    auto input = openCaptureInputChannels(piped, options, c.channels, &error);
    ASSERT_TRUE(input) << error;
    EXPECT_TRUE(same(readAll(input.get()), expected));
    EXPECT_EQ(input->error(), "");
    ASSERT_EQ(input->infos().size(), c.channels.size());
    for (size_t k = 0; k < c.channels.size(); ++k)
      EXPECT_EQ(input->infos()[k].channel, file->infos()[k].channel);
  }
}

TEST(CaptureInputChannels, MessagesCallItStandardInput) {
  // The file has no column z, so opening must fail and name both the source and the channel.
  StdinFrom redirect(writeTemp("two.csv", "time_ns,a,b\n0,1,0\n5,0,1\n"));
  std::string error;
  CaptureInput piped;
  piped.path = "-";
  EXPECT_EQ(openCaptureInputChannels(piped, {}, {"a", "z"}, &error), nullptr);
  EXPECT_NE(error.find("standard input"), std::string::npos) << error;
  EXPECT_NE(error.find("'z'"), std::string::npos) << error;
}

}  // namespace
}  // namespace lindec::cli
