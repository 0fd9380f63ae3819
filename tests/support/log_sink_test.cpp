/*
 * Checks that formatted text collects in a buffer and reaches the host's log one finished line at
 * a time. Print adds text and sends what its newlines complete, while flush sends an unfinished
 * rest. The fixture initialises the sink on a host whose arena can be told to refuse memory, so
 * the tests also pin down what survives a failed allocation.
 */
#include "support/log_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"

namespace lindec {
namespace {

class LogSinkTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(init(&sink_, host_.proto()), 1); }
  const std::vector<std::string>& lines() { return host_.log(); }

  host::Host host_;
  LogSink sink_{};
};

TEST_F(LogSinkTest, LinesAreSentOnlyWhenTheirNewlineArrives) {
  // The result counts characters without the terminator: 11 for "LDFParser: " and 5 for "start".
  EXPECT_EQ(print(&sink_, "LDFParser: %s", "start"), 16);
  EXPECT_TRUE(lines().empty());
  print(&sink_, " parsing %d\n", 1);
  EXPECT_EQ(lines(), std::vector<std::string>{"LDFParser: start parsing 1"});
}

TEST_F(LogSinkTest, SeveralNewlinesSendSeveralLinesAndKeepTheRest) {
  print(&sink_, "one\n\nthree\nrest");
  EXPECT_EQ(lines(), (std::vector<std::string>{"one", "", "three"}));
  flush(&sink_);
  EXPECT_EQ(lines().back(), "rest");
  EXPECT_EQ(size(&sink_.buffer), 0u);
}

TEST_F(LogSinkTest, FlushOnAnEmptyBufferSendsNothing) {
  flush(&sink_);
  EXPECT_TRUE(lines().empty());
}

TEST_F(LogSinkTest, LongTextsTakeALargerAttempt) {
  std::string long200(200, 'x');
  EXPECT_EQ(print(&sink_, "%s\n", long200.c_str()), 201);
  EXPECT_EQ(lines(), std::vector<std::string>{long200});
  std::string long1000(1000, 'y');
  EXPECT_EQ(print(&sink_, "%s\n", long1000.c_str()), 1001);
  EXPECT_EQ(lines().back(), long1000);
}

TEST_F(LogSinkTest, ALongLogCompactsInsteadOfGrowing) {
  print(&sink_, "warm up\n");
  // Read after the first print, so the comparison covers only the 1000 lines that follow, 10
  // characters each.
  uint32_t capacity = sink_.buffer.capacity;
  for (int i = 0; i < 1000; ++i)
    print(&sink_, "line %04d\n", i);
  EXPECT_EQ(sink_.buffer.capacity, capacity);
  EXPECT_EQ(lines().size(), 1001u);
  EXPECT_EQ(lines().back(), "line 0999");
}

TEST_F(LogSinkTest, ExhaustedMemoryLosesTheTextButKeepsWhatIsPending) {
  print(&sink_, "pending ");
  host_.arena().failFrom(host_.arena().allocations() + 1);
  std::string big(400, 'z');
  // The oversized text is dropped whole and reported as 0 characters. The eight pending ones stay,
  // and the recorded status does not stop the next short print from completing their line.
  EXPECT_EQ(print(&sink_, "%s", big.c_str()), 0);
  EXPECT_EQ(sink_.buffer.status, StatusMemoryExhausted);
  print(&sink_, "kept\n");
  EXPECT_EQ(lines(), std::vector<std::string>{"pending kept"});
}

TEST(FormatBounded, ReportsTruncationAndTerminates) {
  char buffer[8];
  EXPECT_EQ(formatBounded(buffer, sizeof buffer, "%s", "1234567"), 7);
  EXPECT_STREQ(buffer, "1234567");
  // Eight characters leave no room for the terminator in eight bytes, so the result is -1 instead
  // of a length.
  EXPECT_EQ(formatBounded(buffer, sizeof buffer, "%s", "12345678"), -1);
  EXPECT_EQ(buffer[7], '\0');
}

TEST(LogSinkInit, FailsWhenTheBufferCannotBeAllocated) {
  host::Host host;
  host.arena().failAllocation(1);
  LogSink sink{};
  EXPECT_EQ(init(&sink, host.proto()), 0);
}

}  // namespace
}  // namespace lindec
