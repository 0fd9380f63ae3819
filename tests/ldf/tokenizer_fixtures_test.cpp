// Real LDF files through the tokenizer: a large buffer and a tiny one must
// give the same token stream, and every file must end cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ldf/token_kinds.h"
#include "ldf/tokenizer.h"
#include "tests/ldf/reader_test_support.h"

namespace lindec {
namespace {

using testing_support::readAllTokens;
using testing_support::TokenValue;

struct Fixture {
  const char* file;
  TokenValue sample;  // a token the file must yield, with its classes and place
};

const Fixture kFixtures[] = {
    {"c4deszes__lin22.ldf", {"19.2", FLOAT, 10, 13}},
    {"udv2g__J3068-2.ldf", {"VehicleAC_charger_slave", IDENTIFIER, 10, 11}},  // CRLF lines
    {"ecubus__t1.ldf", {"\xE2\x84\x83", STRING, 119, 35}},  // UTF-8 bytes in a unit string
};

void PrintTo(const Fixture& fixture, std::ostream* out) {
  *out << fixture.file;
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FixtureTokensTest : public testing::TestWithParam<Fixture> {
 protected:
  std::vector<TokenValue> tokenize(uint32_t bufferSize, ReaderStatus* end) {
    host::Host host;
    LinDecoder decoder{};
    EXPECT_EQ(initDecoder(&decoder, host.proto()), 1);
    LdfReader reader{};
    EXPECT_EQ(openReader(&reader, &decoder.log, path_.c_str(), bufferSize), 1);
    std::vector<TokenValue> tokens = readAllTokens(&reader);
    *end = reader.status;
    closeReader(&reader);
    return tokens;
  }

  std::string path_ = std::string(LINDEC_LDF_FIXTURES) + "/" + GetParam().file;
};

TEST_P(FixtureTokensTest, TokenizesToTheEndAlikeThroughAnyBuffer) {
  ReaderStatus end = ReaderStatus::Ok;
  std::vector<TokenValue> tokens = tokenize(kReadBufferSize, &end);
  EXPECT_EQ(end, ReaderStatus::EndOfFile);
  ASSERT_GT(tokens.size(), 100u);
  ReaderStatus smallEnd = ReaderStatus::Ok;
  EXPECT_EQ(tokenize(7, &smallEnd), tokens);
  EXPECT_EQ(smallEnd, ReaderStatus::EndOfFile);

  auto firstStatement = std::find_if(tokens.begin(), tokens.end(),
                                     [](const TokenValue& t) { return t.classFlags != COMMENT; });
  ASSERT_NE(firstStatement, tokens.end());
  EXPECT_EQ(firstStatement->text, "LIN_description_file");

  EXPECT_NE(std::find(tokens.begin(), tokens.end(), GetParam().sample), tokens.end());
  for (const TokenValue& token : tokens)
    EXPECT_NE(token.classFlags, 0u) << token;  // real files hold no "5ms"-like tokens

  // The last token stands on the line of the file's last visible character.
  std::string content = readWhole(path_);
  size_t last = content.find_last_not_of(" \t\r\n");
  uint32_t lastLine = 1 + std::count(content.begin(), content.begin() + last, '\n');
  EXPECT_EQ(tokens.back().startLine, lastLine);
}

INSTANTIATE_TEST_SUITE_P(RealFiles, FixtureTokensTest, testing::ValuesIn(kFixtures),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.'));
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return !std::isalnum(c); },
                               '_');
                           return name;
                         });

}  // namespace
}  // namespace lindec
