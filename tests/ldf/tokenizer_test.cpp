/*
 * Feeds short texts to the tokenizer and checks the text, class bits and start of each token, and
 * how the stream ends. The table cases compare whole streams, while the single tests look at state
 * that a stream does not show: the running position, the buffer's capacity, copy limits and the
 * two dump functions. Tests open their text with openText and then work on the fixture's one
 * reader_, so a test that opens a second text closes the first before it. A text that stops inside
 * a token ends as EofInToken, and that token is not delivered.
 */
#include "ldf/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "ldf/token_kinds.h"
#include "ldf/tokenizer_dump.h"
#include "tests/ldf/reader_test_support.h"

namespace lindec {
namespace {

using testing_support::readAllTokens;
using testing_support::ReaderTest;
using testing_support::ScratchDir;
using testing_support::TokenValue;

// Short names keep the table below readable. The class bits are compared as a whole, so an extra
// bit fails a case just as a missing one does.
constexpr uint32_t ID = IDENTIFIER;
// A whole number carries both bits, as do "-5", ".5" and a lone "-". "19.2" and "5." are FLOAT
// alone.
constexpr uint32_t NF = NUMBER | FLOAT;
constexpr uint32_t HEX = HEXNUMBER;

// One input with its complete expected stream. The name becomes part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct TokenizerCase {
  const char* name;
  // A std::string and not a char pointer, so that an input can hold a zero byte when it is built
  // with an explicit length.
  std::string input;
  // Finished tokens only; one cut off by the end of the input is described by the end fields
  // instead.
  std::vector<TokenValue> tokens;
  ReaderStatus end;
  // Where the unfinished token began, for an EofInToken end.
  uint32_t endLine = 0;
  uint32_t endColumn = 0;
};

// Positions are line, then column, both from 1. Columns count bytes, so a tab or a carriage return
// is one column and a three-byte character is three; only a newline starts a new line. In
// "\ta\r\n\tb=" the a stands at 1.2 and the b at 2.2. A string or comment starts at its opening
// mark, though its text leaves the marks out: "abc// note" gives " note" at 1.4. A word or number
// needs something after it to end it, so "12" alone ends as EofInToken, while a final "}" is
// complete by itself.
const TokenizerCase kCases[] = {
    {"DelimitersEndWords",
     "a:b;",
     {{"a", ID, 1, 1}, {":", ID, 1, 2}, {"b", ID, 1, 3}, {";", ID, 1, 4}},
     ReaderStatus::EndOfFile},
    {"ClassesOfWordsAndNumbers",
     "0x1F 0 -5 .5 19.2 5. 1.2.3 5ms 2abc abc a-b x0 /x / 0x 0X1f 0x1G - ..\n",
     {{"0x1F", HEX, 1, 1},
      {"0", NF, 1, 6},
      {"-5", NF, 1, 8},
      {".5", NF, 1, 11},
      {"19.2", FLOAT, 1, 14},
      {"5.", FLOAT, 1, 19},
      {"1.2.3", 0, 1, 22},
      {"5ms", 0, 1, 28},
      {"2abc", 0, 1, 32},
      {"abc", ID, 1, 37},
      {"a-b", ID, 1, 41},
      {"x0", ID, 1, 45},
      {"/x", ID, 1, 48},
      {"/", ID, 1, 51},
      {"0x", HEX, 1, 53},
      {"0X1f", HEX, 1, 56},
      {"0x1G", 0, 1, 61},
      {"-", NF, 1, 66},
      {"..", 0, 1, 68}},
     ReaderStatus::EndOfFile},
    {"ZeroLosesHexAtTheDelimiter",
     "0;00,",
     {{"0", NF, 1, 1}, {";", ID, 1, 2}, {"00", NF, 1, 3}, {",", ID, 1, 5}},
     ReaderStatus::EndOfFile},
    {"CommentsGluedToWords",
     "abc// note\n12// c\n0//z\n19.2/*x*/ a/b a/*c*/b\n",
     {{"abc", ID, 1, 1},
      {" note", COMMENT, 1, 4},
      {"12", NF, 2, 1},
      {" c", COMMENT, 2, 3},
      {"0", NF, 3, 1},  // as if it ended at a delimiter: no hexnumber
      {"z", COMMENT, 3, 2},
      {"19.2", FLOAT, 4, 1},
      {"x", COMMENT, 4, 5},
      {"a/b", ID, 4, 11},
      {"a", ID, 4, 15},
      {"c", COMMENT, 4, 16},
      {"b", ID, 4, 21}},
     ReaderStatus::EndOfFile},
    {"CommentShapes",
     "/**/ /*/ x */ /***/ //\n/\tz;",
     {{"", COMMENT, 1, 1},
      {"/ x ", COMMENT, 1, 6},
      {"*", COMMENT, 1, 15},
      {"", COMMENT, 1, 21},
      {"/", ID, 2, 1},
      {"z", ID, 2, 3},
      {";", ID, 2, 4}},
     ReaderStatus::EndOfFile},
    {"BlockCommentOverLines",
     "/* a\n bc */ d;",
     {{" a\n bc ", COMMENT, 1, 1}, {"d", ID, 2, 8}, {";", ID, 2, 9}},
     ReaderStatus::EndOfFile},
    {"StringsHoldAnythingButAQuote",
     "\"\" \"a b;{/*\" \"x\ny\" z;",
     {{"", STRING, 1, 1},
      {"a b;{/*", STRING, 1, 4},
      {"x\ny", STRING, 1, 14},
      {"z", ID, 2, 4},
      {";", ID, 2, 5}},
     ReaderStatus::EndOfFile},
    {"TabsAndCarriageReturns",
     "\ta\r\n\tb=\"c\r\nd\";\r\n",
     {{"a", ID, 1, 2}, {"b", ID, 2, 2}, {"=", ID, 2, 3}, {"c\r\nd", STRING, 2, 4}, {";", ID, 3, 3}},
     ReaderStatus::EndOfFile},
    {"AClosingBraceNeedsNoNewline",
     "Nodes {\n}",
     {{"Nodes", ID, 1, 1}, {"{", ID, 1, 7}, {"}", ID, 2, 1}},
     ReaderStatus::EndOfFile},
    {"EmptyInput", "", {}, ReaderStatus::EndOfFile},
    {"OnlyWhiteSpace", " \n\t\v\f\r\n  ", {}, ReaderStatus::EndOfFile},
    {"OnlyComments",
     "// a\n/* b */\n",
     {{" a", COMMENT, 1, 1}, {" b ", COMMENT, 2, 1}},
     ReaderStatus::EndOfFile},
    {"BytesFrom0x80AreOrdinary",
     std::string("a\xA0"
                 "b \x85 \xFF; \"\xE2\x84\x83\" c\x00"
                 "d;",
                 19),
     {{"a\xA0"
       "b",
       ID, 1, 1},
      {"\x85", ID, 1, 5},
      {"\xFF", ID, 1, 7},
      {";", ID, 1, 8},
      {"\xE2\x84\x83", STRING, 1, 10},
      {std::string("c\0d", 3), ID, 1, 16},
      {";", ID, 1, 19}},
     ReaderStatus::EndOfFile},
    {"EofInAString",
     "a; \"abc\n",
     {{"a", ID, 1, 1}, {";", ID, 1, 2}},
     ReaderStatus::EofInToken,
     1,
     4},
    {"EofInABlockComment",
     "x\n  /* abc */ /* ab",
     {{"x", ID, 1, 1}, {" abc ", COMMENT, 2, 3}},
     ReaderStatus::EofInToken,
     2,
     13},
    {"EofInALineComment", "x // abc", {{"x", ID, 1, 1}}, ReaderStatus::EofInToken, 1, 3},
    {"EofInAWord", "x;\nabc", {{"x", ID, 1, 1}, {";", ID, 1, 2}}, ReaderStatus::EofInToken, 2, 1},
    {"EofInANumber", "12", {}, ReaderStatus::EofInToken, 1, 1},
    {"EofAfterALoneSlash", "a /", {{"a", ID, 1, 1}}, ReaderStatus::EofInToken, 1, 3},
};

// gtest finds this by argument lookup, so it has to stay in the namespace of TokenizerCase.
// Failure output then shows the case's name instead of the bytes of the struct.
void PrintTo(const TokenizerCase& c, std::ostream* out) {
  *out << c.name;
}

// Every case runs through a buffer of one byte, of three bytes and of the
// load's normal size: tokens longer than the buffer, tokens split across
// refills and tokens read at once must all come out the same.
class TokenizerTableTest : public ReaderTest,
                           public testing::WithParamInterface<std::tuple<TokenizerCase, uint32_t>> {
};

TEST_P(TokenizerTableTest, GivesTheTokensWithClassesAndStartPositions) {
  const auto& [c, bufferSize] = GetParam();
  ASSERT_EQ(openText(c.input, bufferSize), 1);
  EXPECT_EQ(readAllTokens(&reader_), c.tokens);
  // The status is meaningful here because readAllTokens has just run the reader to its end.
  EXPECT_EQ(reader_.status, c.end);
  // After a cut-off token the reader still holds where that token began. For "a; \"abc\n" that is
  // the opening quote at 1.4.
  if (c.end == ReaderStatus::EofInToken) {
    EXPECT_EQ(reader_.token.startLine, c.endLine);
    EXPECT_EQ(reader_.token.startColumn, c.endColumn);
  }
  // The end is final: asking again changes nothing.
  EXPECT_EQ(nextToken(&reader_), 0);
  EXPECT_EQ(reader_.status, c.end);
}

INSTANTIATE_TEST_SUITE_P(Inputs, TokenizerTableTest,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(1u, 3u, kReadBufferSize)),
                         [](const auto& info) {
                           // gtest accepts letters, digits and underscores here, and the size
                           // keeps the three runs of a case apart, as in "EmptyInput_buffer1" and
                           // "EmptyInput_buffer3".
                           return std::string(std::get<0>(info.param).name) + "_buffer" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST_F(ReaderTest, TokenKindsFollowClassesAndExactText) {
  struct Case {
    const char* text;
    uint32_t kind;
  };
  // Units and punctuation get their own kinds by exact, case-sensitive text: "ms" is TK_MS but
  // "Ms" is a plain identifier. Quoting wins over the text, so "\";\"" is a string and not a
  // semicolon. Comments and malformed words have kind 0.
  const Case cases[] = {
      {"{", TK_LBRACE},
      {"}", TK_RBRACE},
      {":", TK_COLON},
      {";", TK_SEMICOLON},
      {",", TK_COMMA},
      {"=", TK_EQUALS},
      {"kbps", TK_KBPS},
      {"ms", TK_MS},
      {"KBPS", TK_IDENTIFIER},
      {"Ms", TK_IDENTIFIER},
      {"kbpss", TK_IDENTIFIER},
      {"m", TK_IDENTIFIER},
      {"\"kbps\"", TK_STRING},
      {"\";\"", TK_STRING},
      {"12", TK_NUMBER | TK_FLOAT},
      {"0x1F", TK_HEXNUMBER},
      {"19.2", TK_FLOAT},
      {"5ms", 0},
      {"/* c */", 0},
  };
  for (const Case& c : cases) {
    // The added space ends the word. Without it "12" would run into the end of the file and
    // nextToken would answer 0.
    ASSERT_EQ(openText(std::string(c.text) + " "), 1);
    ASSERT_EQ(nextToken(&reader_), 1) << c.text;
    EXPECT_EQ(tokenKind(&reader_), c.kind) << c.text;
    // The reader is closed before the next round opens it again. After the last round TearDown
    // closes it a second time, so closeReader has to cope with a closed reader.
    closeReader(&reader_);
  }
}

TEST_F(ReaderTest, TokenTextCopiesAreBoundedAndMessageTextsStayOnOneLine) {
  // 10 characters, a newline, 6 more and 43 x make 60.
  std::string sixty = "first line\nsecond" + std::string(43, 'x');
  ASSERT_EQ(sixty.size(), 60u);
  ASSERT_EQ(openText("\"" + sixty + "\" \"" + std::string(50, 'y') + "\";"), 1);
  ASSERT_EQ(nextToken(&reader_), 1);
  // The limits count characters without the terminating zero, hence the one extra byte in these
  // arrays.
  char name[kNameTextLimit + 1];
  EXPECT_EQ(copyTokenText(&reader_, name, kNameTextLimit), 60u);
  EXPECT_EQ(std::string(name), sixty);
  char number[11];
  // A limit of 10 stops just before the newline, and the count returned is what was copied, not
  // the token's 60.
  EXPECT_EQ(copyTokenText(&reader_, number, 10), 10u);
  EXPECT_EQ(std::string(number), "first line");

  char message[kMessageTextLimit + 1];
  // The newline becomes \x03, and the dots count towards the limit: 10 + 1 + 6 + 30 characters and
  // 3 dots are 50.
  EXPECT_EQ(messageTokenText(&reader_, message, kMessageTextLimit), 50u);
  EXPECT_EQ(std::string(message), "first line\x03second" + std::string(30, 'x') + "...");

  ASSERT_EQ(nextToken(&reader_), 1);  // exactly 50 characters: nothing cut
  messageTokenText(&reader_, message, kMessageTextLimit);
  EXPECT_EQ(std::string(message), std::string(50, 'y'));
}

TEST_F(ReaderTest, WhiteSpaceLongerThanTheBufferDoesNotGrowIt) {
  ASSERT_EQ(openText("a" + std::string(100, ' ') + "\n\n" + std::string(100, '\t') + "b;", 8), 1);
  EXPECT_EQ(readAllTokens(&reader_),
            (std::vector<TokenValue>{{"a", ID, 1, 1}, {"b", ID, 3, 101}, {";", ID, 3, 102}}));
  // The tokens are one byte long, so growth past 8 could come only from skipped white space being
  // kept in the buffer.
  EXPECT_EQ(reader_.buffer.capacity, 8u);
}

TEST_F(ReaderTest, TheRunningPositionCountsHandedBackCharactersOnce) {
  ASSERT_EQ(openText("ab:cd// x\nef"), 1);
  ASSERT_EQ(nextToken(&reader_), 1);  // "ab": the colon goes back
  // The scan had to see the colon to end "ab". Column 3 is the colon's own place, so handing it
  // back also took back its count.
  EXPECT_EQ(reader_.token.column, 3u);
  EXPECT_EQ(reader_.token.scanLength, 2u);
  ASSERT_EQ(nextToken(&reader_), 1);
  ASSERT_EQ(nextToken(&reader_), 1);  // "cd": both slashes go back
  EXPECT_EQ(reader_.token.column, 6u);
  ASSERT_EQ(nextToken(&reader_), 1);  // the comment: its newline goes back
  // The comment fills columns 6 to 9 and the newline at column 10 is still to be read, so the line
  // has not advanced. The scanned length of 4 includes the two slashes.
  EXPECT_EQ(reader_.token.line, 1u);
  EXPECT_EQ(reader_.token.column, 10u);
  EXPECT_EQ(reader_.token.textOffset, kCommentTextOffset);
  EXPECT_EQ(reader_.token.scanLength, 4u);
  EXPECT_EQ(nextToken(&reader_), 0);  // "ef" is cut off by the end
  EXPECT_EQ(reader_.status, ReaderStatus::EofInToken);
  EXPECT_EQ(reader_.token.startLine, 2u);
}

TEST_F(ReaderTest, DumpTokensListsClassesAndScannedCharacters) {
  ASSERT_EQ(openText("x = 12; \"s\"\n"), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(dumpTokens(&reader_), 1);
  // The dump shows the scanned characters, so the string keeps its quotes, which its token text
  // would not.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " 'IDENTIFIER' token found: 'x'\n"
            " 'IDENTIFIER' token found: '='\n"
            " 'NUMBER', 'FLOAT' token found: '12'\n"
            " 'IDENTIFIER' token found: ';'\n"
            " 'STRING' token found: '\"s\"'\n");
  // Flushing comes before the host's log is looked at, so that a line still pending in the
  // decoder's log has reached it.
  flush(&decoder_.log);
  std::string prefix = "(" + std::string(reader_.fileName) + ",   1.0";
  ASSERT_EQ(host_.log().size(), 1u);
  EXPECT_EQ(host_.log()[0].rfind(prefix + "1)", 0), 0u) << host_.log()[0];

  // The second text ends inside a string, so the dump answers 0. Its output is captured just to
  // keep it out of the test's own.
  closeReader(&reader_);
  ASSERT_EQ(openText("x \"open"), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(dumpTokens(&reader_), 0);
  testing::internal::GetCapturedStderr();
}

TEST_F(ReaderTest, DumpBufferWritesTheUnconsumedBytesAndDropsTheToken) {
  ASSERT_EQ(openText("abc def;"), 1);
  ASSERT_EQ(nextToken(&reader_), 1);
  ScratchDir out;
  FILE* stream = std::fopen((out.path() / "dump").c_str(), "w+");
  ASSERT_NE(stream, nullptr);
  // "abc" has been read but is still written, because the current token's bytes remain in the
  // buffer. The second call finds nothing left and answers 0.
  EXPECT_EQ(dumpBuffer(&reader_, stream), 1);
  EXPECT_EQ(dumpBuffer(&reader_, stream), 0);
  // C requires a repositioning between writing and reading the same stream.
  std::rewind(stream);
  char written[64] = {};
  std::fread(written, 1, sizeof(written) - 1, stream);
  std::fclose(stream);
  EXPECT_STREQ(written, "abc def;BUFFER ERROR!\n");
  // The dump used up "def;" as well, so the next read meets a plain end of file rather than a
  // cut-off token.
  EXPECT_EQ(nextToken(&reader_), 0);
  EXPECT_EQ(reader_.status, ReaderStatus::EndOfFile);
}

}  // namespace
}  // namespace lindec
