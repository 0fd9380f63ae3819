// The character classes the tokenizer sorts bytes into: one table lookup
// per character. White space, digits and hexadecimal digits are those of
// the C locale (isspace, isdigit, isxdigit), so every byte from 0x80 up is
// an ordinary character.
#pragma once

#include <array>
#include <cstdint>

namespace lindec {

enum CharClass : uint8_t {
  kCharWhite = 0x01,        // space, \t, \n, \v, \f, \r
  kCharDelimiter = 0x02,    // the six one-character tokens "{}:;,="
  kCharDigit = 0x04,        // 0-9
  kCharHexDigit = 0x08,     // 0-9, a-f, A-F
  kCharCommentMark = 0x10,  // '/' and '*', which may start a comment after a '/'
};

constexpr uint32_t kByteValues = 256;

constexpr std::array<uint8_t, kByteValues> makeCharClasses() {
  std::array<uint8_t, kByteValues> table{};
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
    table[c] |= kCharWhite;
  for (unsigned char c : {'{', '}', ':', ';', ',', '='})
    table[c] |= kCharDelimiter;
  for (unsigned c = '0'; c <= '9'; ++c)
    table[c] |= kCharDigit | kCharHexDigit;
  for (unsigned c = 'a'; c <= 'f'; ++c) {
    table[c] |= kCharHexDigit;
    table[c - 'a' + 'A'] |= kCharHexDigit;
  }
  table['/'] |= kCharCommentMark;
  table['*'] |= kCharCommentMark;
  return table;
}

inline constexpr std::array<uint8_t, kByteValues> kCharClasses = makeCharClasses();
static_assert(kCharClasses.size() == kByteValues);
static_assert(kCharClasses[0xFF] == 0 && kCharClasses[0xA0] == 0);

}  // namespace lindec
