/*
 * Maps a token's class flags and text to the kind mask the grammar matches. An identifier gets
 * exactly one kind from its text; the literal classes are then added, so one token can satisfy
 * several expectations.
 */
#include "ldf/token_kinds.h"

#include <cstring>

namespace lindec {

namespace {

// The kind of a one-character identifier: a delimiter's own kind, or a word.
uint32_t singleCharacterKind(char c) {
  switch (c) {
    case '{':
      return TK_LBRACE;
    case '}':
      return TK_RBRACE;
    case ':':
      return TK_COLON;
    case ';':
      return TK_SEMICOLON;
    case ',':
      return TK_COMMA;
    case '=':
      return TK_EQUALS;
    default:
      return TK_IDENTIFIER;
  }
}

bool textIs(const char* text, uint32_t length, const char* word) {
  // The length test comes first so that memcmp stays inside the text and the word.
  return length == std::strlen(word) && std::memcmp(text, word, length) == 0;
}

}  // namespace

uint32_t tokenKindOf(uint32_t classFlags, const char* text, uint32_t length) {
  uint32_t kind = 0;
  if (classFlags & IDENTIFIER) {
    if (length == 1) {
      kind = singleCharacterKind(text[0]);
    } else if (textIs(text, length, "kbps")) {
      kind = TK_KBPS;
    } else if (textIs(text, length, "ms")) {
      kind = TK_MS;
    } else {
      kind = TK_IDENTIFIER;
    }
  }
  // Kinds are or-ed because classes can coincide: NUMBER with HEXNUMBER gives 0x0400 | 0x0800 =
  // 0x0C00.
  if (classFlags & STRING) kind |= TK_STRING;
  if (classFlags & NUMBER) kind |= TK_NUMBER;
  if (classFlags & HEXNUMBER) kind |= TK_HEXNUMBER;
  if (classFlags & FLOAT) kind |= TK_FLOAT;
  return kind;
}

}  // namespace lindec
