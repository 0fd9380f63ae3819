// Input bytes shown to people: one line, no raw control bytes, and in
// messages no byte that is not text.
#include "text/escaped.h"

#include <gtest/gtest.h>

#include <string>

namespace lindec::text {
namespace {

TEST(Escaped, ControlsBecomeEscapesAndTextStays) {
  struct Case {
    std::string in, controls, message;
  };
  const Case cases[] = {
      {"plain text", "plain text", "plain text"},
      {"two\nlines", "two\\nlines", "two\\nlines"},
      {"cr\r", "cr\\x0D", "cr\\x0D"},
      {"tab\tesc\x1b[2J del\x7f", "tab\\tesc\\x1B[2J del\\x7F", "tab\\tesc\\x1B[2J del\\x7F"},
      {std::string("nul\0", 4), "nul\\x00", "nul\\x00"},
      // A Latin-1 byte is text to the outputs, not UTF-8 to a message.
      {"25 \xb0"
       "C",
       "25 \xb0"
       "C",
       "25 \\xB0C"},
      // Valid UTF-8 stays, however long its sequence; broken sequences do not.
      {"\xc2\xb5s \xe2\x82\xac \xf0\x9f\x9a\x97", "\xc2\xb5s \xe2\x82\xac \xf0\x9f\x9a\x97",
       "\xc2\xb5s \xe2\x82\xac \xf0\x9f\x9a\x97"},
      {"\xe2\x82 cut", "\xe2\x82 cut", "\\xE2\\x82 cut"},
      {"\xc0\xaf overlong", "\xc0\xaf overlong", "\\xC0\\xAF overlong"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeControls(c.in), c.controls) << c.in;
    EXPECT_EQ(escapeForMessage(c.in), c.message) << c.in;
    // What comes out is already safe: escaping again changes nothing.
    EXPECT_EQ(escapeForMessage(c.message), c.message) << c.in;
  }
}

}  // namespace
}  // namespace lindec::text
