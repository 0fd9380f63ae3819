// The LDF load that opens every layer-1 run: what it logs, when the run
// fails, and that every run starts from a fresh database.
#include "ldf/load_ldf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/sample_source.h"
#include "instance/lin_decoder.h"
#include "ldf/database.h"
#include "lindec/proto_host.h"
#include "lindec/records.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec {
namespace {

namespace fs = std::filesystem;

// Tests compare this with a whole log entry, so it has to match the logged text exactly, including
// the two spaces before the bracket.
const std::string kStartLine = "LDFParser: start parsing...  [version 0.1 (17. Sep 2007)]";

// Each test gets its own host, scratch directory and at most one decoder instance. A result of 0
// from runLayer1 means the load let the run go on, since the idle capture yields no records; -2
// means the run failed.
class LoadLdfTest : public testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& text) {
    return dir_.write(name, text);
  }

  // Creates the instance with these options and runs layer 1 once over an
  // idle line.
  int32_t runLayer1(const std::string& ldf, const std::string& composite = "") {
    // The options are set before PROTO_Interface and only on the first call. Later calls, or calls
    // after a test has set created_ itself, ignore both arguments and run the existing instance
    // again.
    if (!created_) {
      if (!ldf.empty()) host_.options().set("<ldf>", ldf);
      if (!composite.empty()) host_.options().set("<compositeConfig>", composite);
      EXPECT_EQ(PROTO_Interface(host_.proto(), 0), 1);
      created_ = true;
    }
    host_.setSamples(&idle_);
    const auto& layer1 = host_.decoders().at(0);
    // Two records match the host's sizing of falling edges + 2, as idle_ has no falling edge.
    Layer1Record records[2];
    return layer1.decode(host_.proto(), records, 2, nullptr, idle_.count(), layer1.context);
  }
  // Valid only once the instance exists; before that the host has no decoder at index 0. The
  // pointer to the database changes with a new run, so fetch it again after each one.
  LinDecoder* decoder() { return static_cast<LinDecoder*>(host_.decoders().at(0).context); }

  host::Host host_;
  host::TransitionSource idle_{std::vector<host::Transition>{{0, 1}, {1000, 1}}};
  // Tests that must act between creation and the first run call PROTO_Interface themselves and set
  // this, so that runLayer1 does not create a second instance.
  bool created_ = false;
  test_helpers::ScratchDir dir_;
};

TEST_F(LoadLdfTest, AGoodFileLogsTheStartAndTheEndOfFile) {
  std::string path = file("good.ldf", "LIN_description_file;\nLIN_speed = 19.2 kbps;\n");
  EXPECT_EQ(runLayer1(path), 0);
  EXPECT_EQ(host_.log(), (std::vector<std::string>{
                             kStartLine,
                             "LDFParser: EOF reached ('" + path + "').",
                         }));
  ASSERT_NE(decoder()->database, nullptr);
  EXPECT_DOUBLE_EQ(decoder()->database->speedKbps, 19.2);
}

TEST_F(LoadLdfTest, AMissingFileFailsTheRun) {
  std::string path = dir_.file("missing.ldf");
  EXPECT_EQ(runLayer1(path), -2);
  EXPECT_EQ(host_.log(), (std::vector<std::string>{
                             kStartLine,
                             "LDFParser: ERROR: Can't open file '" + path + "'!",
                         }));
}

TEST_F(LoadLdfTest, AFileThatEndsInsideATokenFailsAfterItsMessages) {
  std::string path =
      file("cut.ldf", "LIN_description_file;\nLIN_speed = x;\nChannel_name = \"open");
  EXPECT_EQ(runLayer1(path), -2);
  // Start line, the float error for "x", one more message not checked here, and the end-of-file
  // error. The bad number alone does not stop the parser: it reads on to the unclosed quote.
  ASSERT_EQ(host_.log().size(), 4u);
  EXPECT_EQ(host_.log().front(), kStartLine);
  EXPECT_NE(host_.log()[1].find("ERROR: expected token 'float'"), std::string::npos);
  EXPECT_EQ(host_.log().back(), "LDFParser: ERROR: EOF while inside token ('" + path + "')!");
}

TEST_F(LoadLdfTest, ASectionBeforeTheHeaderFailsAsWrongInput) {
  std::string path = file("notldf.ldf", "Nodes { }\n");
  EXPECT_EQ(runLayer1(path), -2);
  EXPECT_EQ(host_.log().back(), "LDFParser: ERROR: wrong input file '" + path +
                                    "'! (missing \"LIN_description_file;\"?)");
}

TEST_F(LoadLdfTest, EveryRunReadsTheFileAgainIntoANewDatabase) {
  std::string path = file("good.ldf", "LIN_description_file;\nLIN_speed = 19.2 kbps;\n");
  ASSERT_EQ(runLayer1(path), 0);
  LdfDatabase* first = decoder()->database;
  first->speedKbps = 1;  // what a previous pass may have changed
  ASSERT_EQ(runLayer1(path), 0);
  // Only the address of the old database is compared; it is not read after the second run.
  EXPECT_NE(decoder()->database, first);
  EXPECT_DOUBLE_EQ(decoder()->database->speedKbps, 19.2);
  // Two runs with two lines each, start and end of file.
  EXPECT_EQ(host_.log().size(), 4u);
}

TEST_F(LoadLdfTest, WithoutAPathTheDatabaseIsMadeAndNothingIsRead) {
  EXPECT_EQ(runLayer1("", "Economy"), 0);
  // Even the start line is logged only when there is a path.
  EXPECT_TRUE(host_.log().empty());
  ASSERT_NE(decoder()->database, nullptr);
  EXPECT_STREQ(decoder()->database->compositeConfig, "Economy");
}

// The run's first allocation is the database.
TEST_F(LoadLdfTest, ADatabaseThatCannotBeMadeFailsARunWithAPath) {
  std::string path = file("good.ldf", "LIN_description_file;\n");
  // Has to come before PROTO_Interface, because runLayer1 will skip its own option setup here.
  host_.options().set("<ldf>", path);
  ASSERT_EQ(PROTO_Interface(host_.proto(), 0), 1);
  created_ = true;
  // Allocations are numbered from the host's start, so the count so far plus one is the next: if
  // creation made 5, the 6th fails. Arming this after creation keeps the entry point out of it.
  host_.arena().failAllocation(host_.arena().allocations() + 1);
  EXPECT_EQ(runLayer1(path), -2);
  EXPECT_EQ(host_.log(), (std::vector<std::string>{
                             kStartLine,
                             "LDFParser: ERROR: memory exhausted! Building LDF data failed!",
                         }));
  EXPECT_EQ(decoder()->database, nullptr);
}

TEST_F(LoadLdfTest, ADatabaseThatCannotBeMadeDoesNotStopARunWithoutAPath) {
  ASSERT_EQ(PROTO_Interface(host_.proto(), 0), 1);
  created_ = true;
  host_.arena().failAllocation(host_.arena().allocations() + 1);
  // The same failed allocation as in the test above, but with no file to load the run still
  // returns 0 and logs nothing.
  EXPECT_EQ(runLayer1(""), 0);
  EXPECT_TRUE(host_.log().empty());
}

}  // namespace
}  // namespace lindec
