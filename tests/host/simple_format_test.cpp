// The quick formatter against vsnprintf itself: every format it takes comes
// out byte for byte the same, and every other is left to vsnprintf with no
// argument read.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/simple_format.h"

namespace lindec::host {
namespace {

// The output starts with a marker character that is cut off again on success. A formatter that
// replaced the text instead of appending to it would lose its own first character here and fail
// the comparison.
std::string simple(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = "?";
  const bool taken = formatSimple(format, args, &out);
  va_end(args);
  return taken ? out.substr(1) : "<refused>";
}

std::string printed(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[512];
  // The return value is the full length the text needs, even if it was cut, so it is a valid
  // length for the buffer only while results stay below 512 characters.
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return std::string(text, static_cast<size_t>(n));
}

TEST(SimpleFormat, SignedConversionsMatchPrintf) {
  // The values sit around the 8-bit and 16-bit limits because hh and h narrow the argument: 128
  // under %hhd prints -128, and 65535 under %hd prints -1. Zero matters for %.0d, which prints no
  // digits for it.
  const int values[] = {0,   1,   -1,    7,      -42,   127,   128,     -128,
                        255, 256, 32767, -32768, 65535, 65536, INT_MAX, INT_MIN};
  const char* formats[] = {"%d",   "%i",   "%5d", "%05d",   "%.3d",         "%8.3d", "%08.3d",
                           "%.0d", "%hhd", "%hd", "%03hhd", "x=%d, y=%2d;", "%1d%%"};
  for (const char* f : formats) {
    for (int v : values)
      EXPECT_EQ(simple(f, v, v), printed(f, v, v)) << f << " " << v;
  }
  // The low 32 bits of 4294967296 are zero, so reading too narrow an argument would print 0.
  const long long wide[] = {0, -1, LLONG_MAX, LLONG_MIN, 4294967296LL, -4294967297LL};
  for (long long v : wide) {
    EXPECT_EQ(simple("%lld|%020lld", v, v), printed("%lld|%020lld", v, v)) << v;
    EXPECT_EQ(simple("%ld", static_cast<long>(v)), printed("%ld", static_cast<long>(v))) << v;
  }
}

TEST(SimpleFormat, UnsignedConversionsMatchPrintf) {
  // Under %hhu the value 0x100 prints 0, as 0x10000 does under %hu. Formats with one conversion
  // simply ignore the second argument.
  const unsigned values[] = {0, 1, 9, 10, 15, 16, 0xAB, 0xFF, 0x100, 0xFFFF, 0x10000, UINT_MAX};
  const char* formats[] = {"%u",  "%x",  "%X",   "0x%.2x", "0x%02hhX",           "%hhu",
                           "%hu", "%4x", "%.0x", "%08X",   "ID: 0x%02hhX (%hu)", "%hhx-%hX",
                           "%.5u"};
  for (const char* f : formats) {
    for (unsigned v : values)
      EXPECT_EQ(simple(f, v, v), printed(f, v, v)) << f << " " << v;
  }
  const unsigned long long wide[] = {0, ULLONG_MAX, 0x123456789ABCDEFULL};
  for (unsigned long long v : wide)
    EXPECT_EQ(simple("%llx %llu %llX", v, v, v), printed("%llx %llu %llX", v, v, v)) << v;
}

TEST(SimpleFormat, CharactersStringsAndPercent) {
  EXPECT_EQ(simple("%c%c", 'A', '7'), printed("%c%c", 'A', '7'));
  EXPECT_EQ(simple("%s: %s!", "name", ""), printed("%s: %s!", "name", ""));
  EXPECT_EQ(simple("100%% %s", "sure"), "100% sure");
  EXPECT_EQ(simple("plain text"), "plain text");
}

// Anything else goes to vsnprintf: floating point, left or signed
// alignment, '*' widths and precisions, padded strings, other conversions.
TEST(SimpleFormat, RefusesWhatItDoesNotDoWithoutReadingArguments) {
  // "%d %f" opens with a conversion that is accepted elsewhere, so one unsupported conversion
  // refuses the whole format. The arguments do not match most of these formats, which is why
  // nothing is compared with printed() here.
  for (const char* f : {"%f", "%lf %s ", "%-5d", "%+d", "% d", "%#x", "%*d", "%.*s", "%5s", "%.3s",
                        "%p", "%o", "%e", "%zu", "%jd", "%5%", "%d %f", "%"}) {
    EXPECT_EQ(simple(f, 1.5, 2, "x"), "<refused>") << f;
  }
}

}  // namespace
}  // namespace lindec::host
