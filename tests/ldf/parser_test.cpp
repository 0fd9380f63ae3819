// The parser driver: statements, blocks, messages byte for byte, and
// recovery after rejected tokens.
#include "ldf/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ldf/database.h"
#include "ldf/parser_contexts.h"
#include "ldf/parser_conversions.h"
#include "ldf/parser_messages.h"
#include "ldf/token_kinds.h"
#include "tests/ldf/reader_test_support.h"

namespace lindec {
namespace {

using testing_support::ReaderTest;

// Checks LDF parsing at three levels: whole files, conversions of single tokens, and keyword
// lookup. ParserTest cases hand a text to parse(), which opens it through the fixture's reader and
// runs parseLdf into database_; they then compare the return value, reader status, database fields
// and exact log lines. Where a statement is rejected, a valid one after it often shows that
// parsing went on. ConversionTest stops after one nextToken call, so a conversion works on just
// that token. The base SetUp has to run first, because the database is initialised from the
// decoder it prepares.
class ParserTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    ASSERT_EQ(initDatabase(&database_, ownerOf(&decoder_), nullptr), 1);
  }

  // Parses `text`; the log lines it wrote are in log().
  int parse(const std::string& text) {
    EXPECT_EQ(openText(text), 1);
    // Kept in the fixture because closeReader clears the reader's fileName, while at() needs the
    // name for the expected messages.
    path_ = reader_.fileName;
    return parseLdf(&reader_, &database_);
  }
  const std::vector<std::string>& log() { return host_.log(); }
  // The location prefix as messages print it.
  std::string at(unsigned line, unsigned column) {
    char prefix[400];
    // The line is padded to three places and the column to two, so at(2, 1) ends in ",   2.01)".
    // The reader stores at most 260 characters of the name, which leaves room in the 400 bytes.
    std::snprintf(prefix, sizeof prefix, "(%s, %3u.%02u)", path_.c_str(), line, column);
    return prefix;
  }

  LdfDatabase database_{};
  std::string path_;
};

TEST_F(ParserTest, EmptyAndCommentOnlyFilesParseIntoAnEmptyDatabase) {
  EXPECT_EQ(parse(""), 1);
  EXPECT_EQ(reader_.status, ReaderStatus::EndOfFile);
  closeReader(&reader_);
  EXPECT_EQ(parse("// nothing here\n/* nor here */\n"), 1);
  EXPECT_TRUE(log().empty());
}

TEST_F(ParserTest, HeaderStatementsFillTheDatabase) {
  EXPECT_EQ(parse("LIN_description_file;\n"
                  "LIN_protocol_version = \"2.1\";\n"
                  "LIN_language_version = \"02.10\"; // a comment\n"
                  "LIN_speed = 19.2 kbps;\n"
                  "Channel_name = \"Body LIN\";\n"),
            1);
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(database_.protocolVersion.major, 2);
  EXPECT_EQ(database_.protocolVersion.minor, 1);
  EXPECT_EQ(database_.languageVersion.minor, 10);
  EXPECT_DOUBLE_EQ(database_.speedKbps, 19.2);
  EXPECT_STREQ(database_.channelName, "Body LIN");
}

TEST_F(ParserTest, ASectionBeforeTheHeaderIsNoLdf) {
  // A rejected token inside a headed file still lets the parse return 1; a section ahead of the
  // header ends it with 0.
  EXPECT_EQ(parse("Nodes { Master: M, 5 ms, 0.1 ms; }\n"), 0);
  EXPECT_EQ(reader_.status, ReaderStatus::WrongInput);
  EXPECT_EQ(testing_support::statusMessage(reader_),
            "ERROR: wrong input file '" + path_ + "'! (missing \"LIN_description_file;\"?)");
}

TEST_F(ParserTest, AStrayBraceAtTheTopLevelIsReportedWithoutText) {
  EXPECT_EQ(parse("LIN_description_file;\n}\nLIN_speed = 10.4 kbps;\n"), 1);
  // The brace is both the rejected token and the one where skipping stops, so both lines give
  // 2.01. With no block open, it must not move the depth below zero.
  EXPECT_EQ(log(), (std::vector<std::string>{
                       at(2, 1) + " ERROR: expected 'GLOBAL' context, but found '}'!",
                       at(2, 1) + " INFO: tokens skipped till token '}', context is now 'GLOBAL'.",
                   }));
  EXPECT_EQ(reader_.parser.depth, 0u);
  EXPECT_DOUBLE_EQ(database_.speedKbps, 10.4);
}

TEST_F(ParserTest, AWrongTokenInAStatementSkipsToItsSemicolon) {
  EXPECT_EQ(parse("LIN_description_file;\n"
                  "LIN_speed = fast kbps;\n"
                  "LIN_protocol_version = \"2.0\";\n"),
            1);
  // "fast" starts at column 13 and the semicolon stands at 22. Skipping stops there, so the next
  // line is read as a fresh statement.
  EXPECT_EQ(log(), (std::vector<std::string>{
                       at(2, 13) + " ERROR: expected token 'float' in 'GLOBAL_LIN_SPEED' context, "
                                   "but found 'identifier' 'fast'!",
                       at(2, 22) + " INFO: tokens skipped till token ';', context is now 'GLOBAL'.",
                   }));
  EXPECT_EQ(database_.protocolVersion.major, 2);
}

TEST_F(ParserTest, AnUnknownSectionIsSkippedWithItsWholeBlock) {
  EXPECT_EQ(parse("LIN_description_file;\n"
                  "Gateways { a { b; } c; }\n"
                  "LIN_speed = 9.6 kbps;\n"),
            1);
  // The skip counts nested braces: neither the semicolon at column 17 nor the inner brace at 19
  // ends it, only the brace at 24 that closes Gateways itself.
  EXPECT_EQ(log(), (std::vector<std::string>{
                       at(2, 1) + " ERROR: expected 'GLOBAL' context, but found 'identifier' "
                                  "'Gateways'!",
                       at(2, 24) + " INFO: tokens skipped till token '}', context is now 'GLOBAL'.",
                   }));
  EXPECT_DOUBLE_EQ(database_.speedKbps, 9.6);
}

TEST_F(ParserTest, SectionsThatAreNotReadAreSkippedSilently) {
  EXPECT_EQ(parse("LIN_description_file;\n"
                  "Schedule_tables { Normal { F1 delay 10 ms; { { } } } Diag { } }\n"
                  "Signal_groups { }\n"
                  "dynamic_frames { 0x30; }\n"
                  "composite { configuration C { X { Y; } } }\n"
                  "LIN_speed = 19.2 kbps;\n"),
            1);
  // The streamed operand is evaluated only when the check fails, so front() is not called on an
  // empty log.
  EXPECT_TRUE(log().empty()) << log().front();
  EXPECT_DOUBLE_EQ(database_.speedKbps, 19.2);
}

TEST_F(ParserTest, AVersionOfTheWrongFormIsReportedAndSkipped) {
  EXPECT_EQ(parse("LIN_description_file;\nLIN_language_version = \"v2.1\";\n"), 1);
  // The token is a string, as the statement wants, so the complaint is about its content and not
  // its kind. The version keeps its zero.
  EXPECT_EQ(log(), (std::vector<std::string>{
                       at(2, 24) + " ERROR: string 'v2.1' has wrong format! \"00.01\" to "
                                   "\"99.99\" expected.",
                       at(2, 30) + " INFO: tokens skipped till token ';', context is now 'GLOBAL'.",
                   }));
  EXPECT_EQ(database_.languageVersion.major, 0);
}

TEST_F(ParserTest, ATokenWithoutClassShowsAsUnknownWithItsText) {
  // Without a space between them, 5 and ms are read as one token, which fits neither a number nor
  // an identifier.
  EXPECT_EQ(parse("LIN_description_file;\nLIN_speed = 5ms;\n"), 1);
  EXPECT_EQ(log().at(0), at(2, 13) +
                             " ERROR: expected token 'float' in 'GLOBAL_LIN_SPEED' "
                             "context, but found 'UNKNOWN TOKEN' '5ms'!");
}

TEST_F(ParserTest, EndingInsideATokenFailsTheParse) {
  EXPECT_EQ(parse("LIN_description_file;\nChannel_name = \"open"), 0);
  EXPECT_EQ(reader_.status, ReaderStatus::EofInToken);
}

TEST_F(ParserTest, KindMasksPrintEveryNameFromTheLowestBit) {
  ASSERT_EQ(openText("x"), 1);
  // An OR keeps no order, so the printed order comes from the bits. An empty mask prints as
  // 'UNKNOWN TOKEN'. Both calls add to the same unfinished line, and the newline completes it as
  // one log entry.
  printKindMask(&reader_, TK_SEMICOLON | TK_COMMA | TK_IDENTIFIER);
  printKindMask(&reader_, 0);
  print(&decoder_.log, "\n");
  EXPECT_EQ(log(), std::vector<std::string>{" ';', ',', 'identifier' 'UNKNOWN TOKEN'"});
}

// Conversions on single tokens of a one-line file.
class ConversionTest : public ReaderTest {
 protected:
  // The added space ends the token with a separator, since the end of the file can count as ending
  // inside a token. A failed ASSERT here leaves only this helper, not the calling test.
  void token(const std::string& text) {
    closeReader(&reader_);
    ASSERT_EQ(openText(text + " "), 1);
    ASSERT_EQ(nextToken(&reader_), 1);
  }
};

TEST_F(ConversionTest, VersionsAcceptTwoNumbersUpTo99) {
  struct Case {
    const char* text;
    int ok;
    uint8_t major, minor;
  };
  // The minor part is a number, not a decimal fraction: "2.1" gives 1 and "2.10" gives 10. Each
  // part takes at most two digits, so "002.10" fails despite its small value, and "0.0" lies below
  // the lowest version, 0.1.
  const Case cases[] = {{"\"2.1\"", 1, 2, 1},     {"\"02.01\"", 1, 2, 1}, {"\"2.10\"", 1, 2, 10},
                        {"\"99.99\"", 1, 99, 99}, {"\"00.01\"", 1, 0, 1}, {"\"0.0\"", 0, 0, 0},
                        {"\"100.1\"", 0, 0, 0},   {"\"2\"", 0, 0, 0},     {"\"002.10\"", 0, 0, 0},
                        {"\"2.1.0\"", 1, 2, 1}};  // what follows the two numbers is not read
  for (const Case& c : cases) {
    token(c.text);
    // Starting from 7.7, which no case expects, shows that a failed conversion leaves the output
    // untouched.
    LinVersion version{7, 7};
    EXPECT_EQ(parseVersion(&reader_, &version), c.ok) << c.text;
    EXPECT_EQ(version.major, c.ok ? c.major : 7) << c.text;
    EXPECT_EQ(version.minor, c.ok ? c.minor : 7) << c.text;
  }
}

TEST_F(ConversionTest, IntegersReadDecimalAndHexadecimal) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // A prefix or sign without digits gives 0. Decimal input stops at INT32_MAX, while hexadecimal
  // input fills the 32 bits as a pattern, so 0xFFFFFFFF becomes -1.
  const Case cases[] = {{"300", 300},      {"-5", -5}, {"0x1FF", 0x1FF},
                        {"0x", 0},         {"-", 0},   {"99999999999", INT32_MAX},
                        {"0xFFFFFFFF", -1}};
  for (const Case& c : cases) {
    token(c.text);
    EXPECT_EQ(parseInteger(&reader_), c.value) << c.text;
  }
}

TEST_F(ConversionTest, OverflowWarningsFollowTheFieldWidth) {
  token("300");
  // The number checked is the argument, but the warning quotes the current token, hence '300' in
  // all three. 255 and 63 are the largest values that fit 8 and 6 bits, and -32769 is one below
  // the signed 16-bit range.
  checkOverflow(&reader_, 300, 8);
  checkOverflow(&reader_, 255, 8);
  checkOverflow(&reader_, -32769, 16);
  checkOverflow(&reader_, 63, 6);
  checkOverflow(&reader_, 64, 6);
  const std::string prefix = "(" + std::string(reader_.fileName) + ",   1.01)";
  EXPECT_EQ(host_.log(),
            (std::vector<std::string>{
                prefix + " WARNING: token '300' overflows, only 8 bit values are allowed!",
                prefix + " WARNING: token '300' overflows, only 16 bit values are allowed!",
                prefix + " WARNING: token '300' overflows, only 6 bit values are allowed!",
            }));
}

TEST(MatchKeyword, FindsExactEntriesUpToTheEmptyOne) {
  // The result is the position counted from 1, leaving 0 for no match: "Slaves" at index 1 gives
  // 2. The empty entry ends the search, so "Hidden" is not found.
  const char table[][kKeywordSize] = {"Master", "Slaves", "", "Hidden"};
  EXPECT_EQ(matchKeyword("Slaves", 6, table), 2u);
  EXPECT_EQ(matchKeyword("Slave", 5, table), 0u);
  EXPECT_EQ(matchKeyword("master", 6, table), 0u);
  EXPECT_EQ(matchKeyword("Hidden", 6, table), 0u);
}

}  // namespace
}  // namespace lindec
