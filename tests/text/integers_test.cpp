/*
 * Runs the integer parsers over tables of texts and checks both the returned status and the stored
 * value. Each table row starts from a value of 0, which failing rows expect to find unchanged.
 */
#include "text/integers.h"

#include <gtest/gtest.h>

#include <string>

namespace lindec::text {
namespace {

TEST(ParseInteger, TakesTheWholeTextOrNothing) {
  struct Case {
    std::string text;
    IntegerParse result;
    uint64_t value;
  };
  // The limits are 2^64 - 1, which fits, and 2^64, which does not. In the last row the trailing
  // letter decides: text that is no number is Malformed even when its digits alone would overflow.
  const Case cases[] = {
      {"0", IntegerParse::Ok, 0},
      {"18446744073709551615", IntegerParse::Ok, UINT64_MAX},
      {"18446744073709551616", IntegerParse::OutOfRange, 0},
      {"", IntegerParse::Malformed, 0},
      {"+5", IntegerParse::Malformed, 0},  // no sign on an unsigned number
      {"-5", IntegerParse::Malformed, 0},
      {" 5", IntegerParse::Malformed, 0},
      {"5 ", IntegerParse::Malformed, 0},
      {"5x", IntegerParse::Malformed, 0},
      {"99999999999999999999x", IntegerParse::Malformed, 0},
  };
  for (const auto& c : cases) {
    uint64_t value = 0;
    EXPECT_EQ(parseInteger(c.text, &value), c.result) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(ParseInteger, SignedTakesOneSignAndTheFullRange) {
  struct Case {
    std::string text;
    IntegerParse result;
    int64_t value;
  };
  // The range is lopsided: 9223372036854775808 fits only with a minus sign. A sign alone, or two
  // of them, is Malformed.
  const Case cases[] = {
      {"+7", IntegerParse::Ok, 7},
      {"-9223372036854775808", IntegerParse::Ok, INT64_MIN},
      {"9223372036854775807", IntegerParse::Ok, INT64_MAX},
      {"9223372036854775808", IntegerParse::OutOfRange, 0},
      {"-9223372036854775809", IntegerParse::OutOfRange, 0},
      {"+-1", IntegerParse::Malformed, 0},
      {"--1", IntegerParse::Malformed, 0},
      {"+", IntegerParse::Malformed, 0},
      {"-", IntegerParse::Malformed, 0},
  };
  for (const auto& c : cases) {
    int64_t value = 0;
    EXPECT_EQ(parseInteger(c.text, &value), c.result) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// "0x" is too short to count as a prefix, so it is read as decimal and fails at the x. "0x-1"
// loses its prefix and fails on the sign. The last text is 2^64, one past the largest value. The
// variable is shared, so it is compared only after an Ok.
TEST(ParseDecimalOrHex, HexNeedsDigitsAfterThePrefix) {
  uint64_t value = 0;
  EXPECT_EQ(parseDecimalOrHex("0x1F", &value), IntegerParse::Ok);
  EXPECT_EQ(value, 0x1Fu);
  EXPECT_EQ(parseDecimalOrHex("0XfF", &value), IntegerParse::Ok);
  EXPECT_EQ(value, 0xFFu);
  EXPECT_EQ(parseDecimalOrHex("010", &value), IntegerParse::Ok);
  EXPECT_EQ(value, 10u);  // a leading zero is no octal
  EXPECT_EQ(parseDecimalOrHex("0x", &value), IntegerParse::Malformed);
  EXPECT_EQ(parseDecimalOrHex("0x-1", &value), IntegerParse::Malformed);
  EXPECT_EQ(parseDecimalOrHex("0x10000000000000000", &value), IntegerParse::OutOfRange);
}

}  // namespace
}  // namespace lindec::text
