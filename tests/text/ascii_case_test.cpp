#include "text/ascii_case.h"

#include <gtest/gtest.h>

namespace lindec::text {
namespace {

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(loweredAscii("MHz_Ab9"), "mhz_ab9");
  // Latin-1 capitals and UTF-8 bytes stay as they are.
  EXPECT_EQ(loweredAscii("\xC4\xC3\x84"), "\xC4\xC3\x84");
  EXPECT_TRUE(equalsNoCase("KHZ", "khz"));
  EXPECT_FALSE(equalsNoCase("khz", "kh"));
  EXPECT_TRUE(endsWithNoCase("run.VCD", ".vcd"));
  EXPECT_FALSE(endsWithNoCase("vcd", ".vcd"));
}

}  // namespace
}  // namespace lindec::text
