#include "cli/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lindec::cli {
namespace {

TEST(JsonString, EscapesWhatJsonRequiresAndKeepsUtf8) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"a\nb\tc\r", "\"a\\nb\\tc\\r\""},
      {std::string("\x01\x03", 2), "\"\\u0001\\u0003\""},
      {"\xc3\xa4 \xe2\x82\xac", "\"\xc3\xa4 \xe2\x82\xac\""},  // UTF-8 passes through
      {"\xe4", "\"\xc3\xa4\""},                                // a lone Latin-1 byte
      {"\xc3", "\"\xc3\x83\""},                                // a cut-off sequence
      {"\xed\xa0\x80", "\"\xc3\xad\xc2\xa0\xc2\x80\""},        // an encoded surrogate
  };
  for (const auto& c : cases)
    EXPECT_EQ(jsonString(c.text), c.json) << c.text;
}

// The record stream appends its strings without building JSON values; what
// it appends is what the library writes for the same text, for every byte
// alone and in the company of valid and broken UTF-8.
TEST(JsonString, AppendedAsTheLibraryDumpsThem) {
  std::vector<std::string> texts;
  for (int b = 0; b < 256; ++b)
    texts.emplace_back(1, static_cast<char>(b));
  texts.insert(texts.end(), {"", "plain", "a\"b\\c\x7f",
                             "\xc2\xb0"
                             "C",
                             "\xb0"
                             "C",
                             "\xe2\x82", "\xf0\x9f\x98\x80!", "\xed\xa0\x80", "tab\there\x01\x1f"});
  for (const std::string& text : texts) {
    std::string appended = "x";
    appendJsonString(&appended, text);
    EXPECT_EQ(appended, "x" + dumpJson(jsonText(text))) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace lindec::cli
