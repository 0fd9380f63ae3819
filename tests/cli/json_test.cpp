#include "cli/json.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lindec::cli
