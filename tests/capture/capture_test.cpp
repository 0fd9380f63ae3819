// readCapture: the format comes from the content, and progress is reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/csv.h"
#include "capture/sigrok.h"
#include "capture/vcd.h"
#include "tests/capture/test_files.h"

namespace lindec::capture {
namespace {

using test::tempPath;
using test::transitions;

// Checks that readCapture picks the format from a file's bytes, lets the extension affect only the
// error text, and reports progress up to its total. The tests write temporary files, read them
// back through readCapture and compare edges, messages or recorded progress calls. The shared line
// falls at 5000 ns and rises at 9000 ns; its last entry repeats level 1 and so adds time but no
// edge.
const std::vector<host::Transition> kLine = transitions({{0, 1}, {5000, 0}, {9000, 1}, {20000, 1}});

TEST(ReadCapture, ChoosesTheFormatByContentNotByName) {
  struct {
    const char* leaf;
    // A plain function pointer is enough because the lambdas capture nothing: kLine has namespace
    // scope.
    bool (*write)(const std::string&, std::string*);
    const char* format;
  } cases[] = {
      {"vcd_named.csv",
       [](const std::string& p, std::string* e) { return writeVcd(p, kLine, "rx", e); }, "vcd"},
      {"session_named.vcd",
       [](const std::string& p, std::string* e) { return writeSigrok(p, kLine, 1000000, e); },
       "sr"},
      {"csv_named.dat",
       [](const std::string& p, std::string* e) { return writeCsv(p, kLine, "rx", e); }, "csv"},
  };
  for (const auto& c : cases) {
    const std::string path = tempPath(c.leaf);
    std::string error;
    ASSERT_TRUE(c.write(path, &error)) << error;
    Capture capture;
    ASSERT_TRUE(readCapture(path, {}, &capture, &error)) << c.leaf << ": " << error;
    EXPECT_EQ(capture.format, c.format) << c.leaf;
    // The session is written at 1 MHz, so the edges fall on whole samples, 5 and 9, and lose
    // nothing to rounding.
    EXPECT_EQ(test::edges(capture.transitions), test::edges(kLine)) << c.leaf;
  }
}

// Text that is neither zip nor VCD is read as CSV, except that a `.sr` or
// `.vcd` name gets that format's own, clearer message.
TEST(ReadCapture, ExtensionOnlyShapesTheErrorForUnrecognisedContent) {
  struct {
    const char* leaf;
    const char* fragment;
  } cases[] = {
      {"broken.sr", "not a zip archive"},
      {"broken.VCD", "unexpected 'hello,world' in the header"},
      {"broken.txt", "missing header row"},
  };
  for (const auto& c : cases) {
    // The content is the same for each case, so only the name can change the message. The
    // upper-case `.VCD` shows that the extension's case does not matter.
    const std::string path = test::writeTemp(c.leaf, "hello,world\n");
    Capture capture;
    std::string error;
    EXPECT_FALSE(readCapture(path, {}, &capture, &error));
    EXPECT_NE(error.find(c.fragment), std::string::npos) << c.leaf << ": " << error;
  }
}

TEST(ReadCapture, ReportsProgressUpToTheTotal) {
  const std::string sr = tempPath("p.sr");
  const std::string csv = tempPath("p.csv");
  std::string error;
  // 3 MB of samples in 1 MB reads.
  ASSERT_TRUE(
      writeSigrok(sr, transitions({{0, 1}, {1500000, 0}, {2999999, 0}}), 1000000000, &error))
      << error;
  ASSERT_TRUE(writeCsv(csv, kLine, "rx", &error)) << error;
  for (const std::string& path : {sr, csv}) {
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    ReadOptions options;
    options.progress = [&](uint64_t done, uint64_t total) { calls.emplace_back(done, total); };
    Capture capture;
    ASSERT_TRUE(readCapture(path, options, &capture, &error)) << error;
    ASSERT_FALSE(calls.empty()) << path;
    // Progress may repeat a value but must not go back or pass the total.
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_LE(calls[i].first, calls[i].second) << path;
      if (i > 0) {
        EXPECT_GE(calls[i].first, calls[i - 1].first) << path;
      }
    }
    EXPECT_EQ(calls.back().first, calls.back().second) << path;
    // At 1 GHz a last entry at 2999999 ns makes 3000000 samples, hence at least three reads. The
    // CSV holds only a few rows, so one call is enough for it.
    if (path == sr) {
      EXPECT_GE(calls.size(), 3u);
    }
  }
}

}  // namespace
}  // namespace lindec::capture
