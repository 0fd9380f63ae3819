// The tokenizer's class flags and the grammar's token kinds, each with the
// table of names that messages print.
#pragma once

#include <cstdint>

namespace lindec {

// Bit k of LdfToken::classFlags. IDENTIFIER is also set on the six
// delimiter tokens; NUMBER, HEXNUMBER and FLOAT may be set together.
// ORDER ClassFlag: kClassFlagNames follows it, shifted by one.
enum ClassFlag : uint32_t {
  IDENTIFIER = 0x01,
  STRING = 0x02,
  NUMBER = 0x04,
  HEXNUMBER = 0x08,
  FLOAT = 0x10,
  COMMENT = 0x20,
};

constexpr uint32_t kClassFlagCount = 6;
constexpr uint32_t kClassNameSize = 31;

// Entry 0 names a token without flags, entry k names bit k - 1.
// ORDER ClassFlag
inline constexpr char kClassFlagNames[][kClassNameSize] = {
    "UNKNOWN_TOKENTYPE", "IDENTIFIER", "STRING", "NUMBER", "HEXNUMBER", "FLOAT", "COMMENT",
};
static_assert(sizeof(kClassFlagNames) / sizeof(kClassFlagNames[0]) == kClassFlagCount + 1);
static_assert(COMMENT == 1u << (kClassFlagCount - 1));

// The kind mask the grammar matches tokens by. The first nine kinds exclude
// each other; string, number, hexnumber and float are added to them.
// ORDER TokenKind: kTokenKindNames follows it, shifted by one.
enum TokenKind : uint32_t {
  TK_LBRACE = 0x0001,
  TK_RBRACE = 0x0002,
  TK_COLON = 0x0004,
  TK_SEMICOLON = 0x0008,
  TK_COMMA = 0x0010,
  TK_EQUALS = 0x0020,
  TK_KBPS = 0x0040,
  TK_MS = 0x0080,
  TK_IDENTIFIER = 0x0100,
  TK_STRING = 0x0200,
  TK_NUMBER = 0x0400,
  TK_HEXNUMBER = 0x0800,
  TK_FLOAT = 0x1000,
};

constexpr uint32_t kTokenKindCount = 13;
constexpr uint32_t kTokenKindNameSize = 16;

// Entry 0 names kind 0, entry k + 1 names mask bit k.
// ORDER TokenKind
inline constexpr char kTokenKindNames[][kTokenKindNameSize] = {
    "UNKNOWN TOKEN", "{",  "}",          ":",      ";",      ",",         "=",
    "kbps",          "ms", "identifier", "string", "number", "hexnumber", "float",
};
static_assert(sizeof(kTokenKindNames) / sizeof(kTokenKindNames[0]) == kTokenKindCount + 1);
static_assert(TK_FLOAT == 1u << (kTokenKindCount - 1));

// The kind mask of a token with these classes and this text. Exact and
// case-sensitive: "KBPS" and "Ms" are identifiers. A comment, whose only
// class is COMMENT, and a token without classes have kind 0.
uint32_t tokenKindOf(uint32_t classFlags, const char* text, uint32_t length);

}  // namespace lindec
