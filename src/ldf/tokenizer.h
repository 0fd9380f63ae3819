// Cuts the text of an LDF into tokens, one per nextToken call, without
// copying: a token is a stretch at the head of the reader's buffer,
// described by reader->token.
#pragma once

#include <cstdint>

#include "ldf/reader.h"

namespace lindec {

// Bounds on copies of a token's text, by use.
constexpr uint32_t kNameTextLimit = 100;    // names and strings
constexpr uint32_t kNumberTextLimit = 50;   // numbers handed to sscanf
constexpr uint32_t kMessageTextLimit = 50;  // token texts in log messages
// What a newline in a token's text becomes in a message.
constexpr char kNewlineStandIn = 0x03;

// Scans the next token.
//
// First consumes the characters of the previous token (its scanLength),
// then skips white space, then scans one token from the buffer head.
//
// Returns 1 when a token is ready. Then reader->token holds its classFlags
// (0 when no class fits), its text (tokenText, textLength characters, quotes
// and comment markers excluded; textOffset 0 plain, 1 string, 2 comment),
// startLine/startColumn (1-based position of its first character) and
// scanLength (the characters that belong to it). Comments are tokens too.
// The text stays valid until the next call.
//
// Returns 0 when no token could be read; reader->status says why:
//   EndOfFile     the input ended between tokens: the normal end;
//   EofInToken    the input ended inside a token (unterminated string or
//                 block comment, a line comment or a word with nothing
//                 after it); startLine/startColumn say where it began;
//   ReadFailed,
//   BufferMemory  reading or growing the buffer failed, between tokens or
//                 inside one (such a failure is never reported as EOF).
// Once the status is anything but Ok or EndOfFile, also when the grammar
// set it, every call returns 0 at once and the status stays as it is.
//
// Position: line/column are those of the next character to be read; every
// character is counted once, a tab as one column, and a newline read as
// white space or inside a string or block comment starts a new line. A
// character that ends a token without belonging to it (white space, a
// delimiter, the newline after a line comment, a "//" or "/*" glued to a
// word) is handed back: it stays in the buffer and is counted only when
// the next call reads it again.
int nextToken(LdfReader* reader);

// The current token's text (textLength characters, not NUL-terminated), or
// null when there is no token.
const char* tokenText(const LdfReader* reader);

// The current token's kind mask (tokenKindOf on its classes and text).
uint32_t tokenKind(const LdfReader* reader);

// Copies min(textLength, limit) characters of the text and a NUL into
// `destination`, which holds limit + 1 bytes. Returns the number copied.
uint32_t copyTokenText(const LdfReader* reader, char* destination, uint32_t limit);

// The text as a log message shows it: at most min(limit, kMessageTextLimit)
// characters, the last three replaced by "..." when the text is longer, and
// every newline replaced by 0x03 so that a message never breaks its line.
// `destination` holds limit + 1 bytes. Returns the number of characters.
uint32_t messageTokenText(const LdfReader* reader, char* destination, uint32_t limit);

}  // namespace lindec
