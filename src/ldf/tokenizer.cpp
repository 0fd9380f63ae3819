#include "ldf/tokenizer.h"

#include <cstring>

#include "ldf/char_classes.h"
#include "ldf/token_kinds.h"

namespace lindec {

namespace {

constexpr uint32_t kNumberClasses = NUMBER | HEXNUMBER | FLOAT;
// Characters that end a word, a number or a classless token.
constexpr uint8_t kEndsWord = kCharWhite | kCharDelimiter;

// The token being scanned: its length so far and the running position,
// kept in locals and written to the reader once, when the scan ends.
struct Scan {
  LdfReader* reader;
  uint32_t length;
  uint32_t line;
  uint32_t column;
};

void countCharacter(Scan* scan, int c) {
  if (c == '\n') {
    ++scan->line;
    scan->column = 1;
  } else {
    ++scan->column;
  }
}

void storePosition(const Scan* scan) {
  LdfToken* token = &scan->reader->token;
  token->scanLength = scan->length;
  token->line = scan->line;
  token->column = scan->column;
}

int finish(const Scan* scan, uint32_t classFlags, uint32_t textOffset, uint32_t textLength) {
  LdfToken* token = &scan->reader->token;
  token->classFlags = classFlags;
  token->textOffset = textOffset;
  token->textLength = textLength;
  storePosition(scan);
  return 1;
}

// The input ran out inside the token. Only a true end of file is an EOF
// inside a token; a failed read or a failed grow keeps its own status.
int endInsideToken(const Scan* scan) {
  LdfReader* reader = scan->reader;
  if (reader->status == ReaderStatus::EndOfFile) reader->status = ReaderStatus::EofInToken;
  storePosition(scan);
  return 0;
}

// Narrows the number classes by the character at `position` (2 or later)
// of a token that is not yet complete.
uint32_t narrowNumberClasses(uint32_t flags, int c, uint8_t charClass, uint32_t position,
                             bool* dotSeen) {
  bool digit = (charClass & kCharDigit) != 0;
  if (!digit) flags &= ~NUMBER;
  if (position >= 3 && !(charClass & kCharHexDigit)) flags &= ~HEXNUMBER;
  if ((flags & FLOAT) && !digit) {
    if (c == '.' && !*dotSeen) {
      *dotSeen = true;
    } else {
      flags &= ~FLOAT;
    }
  }
  return flags;
}

// A word, a number or a classless token, whose first character `previous`
// has been scanned. It runs until white space, a delimiter or the start of
// a comment, whatever characters it holds.
int scanWord(Scan* scan, uint32_t flags, int previous) {
  bool dotSeen = previous == '.';
  // The classes as they were when `previous` arrived, after the tests that
  // a character makes before it may end the token: a comment glued to the
  // token leaves the classes the token would have if it ended there.
  uint32_t flagsBeforePrevious = flags;
  const RecordArray& buffer = scan->reader->buffer;
  for (;;) {
    if (!(flags & kNumberClasses)) {
      // The bulk of a word: characters that neither narrow its classes nor
      // may end it, taken straight from the buffered bytes.
      const uint8_t* bytes = buffer.data + buffer.head;
      uint32_t start = scan->length;
      uint32_t end = buffer.count;
      while (scan->length < end &&
             !(kCharClasses[bytes[scan->length]] & (kEndsWord | kCharCommentMark))) {
        ++scan->length;
      }
      if (scan->length > start) {
        scan->column += scan->length - start;
        previous = bytes[scan->length - 1];
        flagsBeforePrevious = flags;
      }
    }
    int c = charAt(scan->reader, scan->length);
    if (c < 0) return endInsideToken(scan);
    ++scan->length;
    uint8_t charClass = kCharClasses[c];
    // "0x" is the only way a hexadecimal number starts.
    if (scan->length == 2 && c != 'x' && c != 'X') flags &= ~HEXNUMBER;
    if (charClass & (kEndsWord | kCharCommentMark)) {
      if (charClass & kEndsWord) {
        --scan->length;
        return finish(scan, flags, kPlainTextOffset, scan->length);
      }
      if (previous == '/') {
        // "//" or "/*" begins a comment right after the token: both
        // characters go back, and the slash is uncounted again.
        scan->length -= 2;
        --scan->column;
        return finish(scan, flagsBeforePrevious, kPlainTextOffset, scan->length);
      }
    }
    flagsBeforePrevious = flags;
    if (flags & kNumberClasses) {
      flags = narrowNumberClasses(flags, c, charClass, scan->length, &dotSeen);
    }
    ++scan->column;
    previous = c;
  }
}

// Characters up to the next double quote; no escapes, and delimiters, white
// space and newlines inside are ordinary characters.
int scanString(Scan* scan) {
  for (;;) {
    int c = charAt(scan->reader, scan->length);
    if (c < 0) return endInsideToken(scan);
    ++scan->length;
    countCharacter(scan, c);
    if (c == '"') return finish(scan, STRING, kStringTextOffset, scan->length - 2);
  }
}

// After "//": up to the newline, which goes back to be read as white space.
int scanLineComment(Scan* scan) {
  for (;;) {
    int c = charAt(scan->reader, scan->length);
    if (c < 0) return endInsideToken(scan);
    if (c == '\n') return finish(scan, COMMENT, kCommentTextOffset, scan->length - 2);
    ++scan->length;
    ++scan->column;
  }
}

// After "/*": up to the first "*/" whose star is not the opening one, so
// "/**/" is empty and "/*/" does not end.
int scanBlockComment(Scan* scan) {
  int previous = 0;
  for (;;) {
    int c = charAt(scan->reader, scan->length);
    if (c < 0) return endInsideToken(scan);
    ++scan->length;
    countCharacter(scan, c);
    if (c == '/' && previous == '*') {
      return finish(scan, COMMENT, kCommentTextOffset, scan->length - 4);
    }
    previous = c;
  }
}

// Consumes the previous token's `scanned` characters and the white space
// after them, counting its lines. White space is consumed as each buffered
// stretch of it is passed, so that white space alone never makes the
// buffer grow. 0 when the input ends.
int skipWhiteSpace(LdfReader* reader, uint32_t scanned) {
  RecordArray* buffer = &reader->buffer;
  uint32_t line = reader->token.line;
  uint32_t column = reader->token.column;
  uint32_t offset = scanned;
  int result = 1;
  for (;;) {
    const uint8_t* bytes = buffer->data + buffer->head;
    uint32_t count = buffer->count;
    while (offset < count && (kCharClasses[bytes[offset]] & kCharWhite)) {
      if (bytes[offset] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
      ++offset;
    }
    consume(buffer, offset);
    if (offset < count) break;
    // Every buffered byte was passed: read on.
    offset = 0;
    if (charAt(reader, 0) < 0) {
      result = 0;
      break;
    }
  }
  reader->token.line = line;
  reader->token.column = column;
  return result;
}

// The token whose first character is at the buffer head.
int scanToken(LdfReader* reader) {
  Scan scan{reader, 1, reader->token.line, reader->token.column};
  int first = charAt(reader, 0);
  uint8_t charClass = kCharClasses[first];
  ++scan.column;
  if (first == '"') return scanString(&scan);
  if (charClass & kCharDelimiter) return finish(&scan, IDENTIFIER, kPlainTextOffset, 1);
  if (first == '/') {
    int second = charAt(reader, 1);
    if (second < 0) return endInsideToken(&scan);
    if (second == '*' || second == '/') {
      scan.length = 2;
      ++scan.column;
      return second == '*' ? scanBlockComment(&scan) : scanLineComment(&scan);
    }
    return scanWord(&scan, IDENTIFIER, first);
  }
  if ((charClass & kCharDigit) || first == '-' || first == '.') {
    uint32_t flags = NUMBER | FLOAT | (first == '0' ? HEXNUMBER : 0u);
    return scanWord(&scan, flags, first);
  }
  return scanWord(&scan, IDENTIFIER, first);
}

}  // namespace

int nextToken(LdfReader* reader) {
  if (reader->status != ReaderStatus::Ok && reader->status != ReaderStatus::EndOfFile) return 0;
  LdfToken* token = &reader->token;
  uint32_t scanned = token->scanLength;
  token->scanLength = 0;
  token->textOffset = 0;
  token->textLength = 0;
  token->classFlags = 0;
  if (!skipWhiteSpace(reader, scanned)) return 0;
  token->startLine = token->line;
  token->startColumn = token->column;
  return scanToken(reader);
}

const char* tokenText(const LdfReader* reader) {
  const LdfToken& token = reader->token;
  const RecordArray& buffer = reader->buffer;
  if (token.scanLength == 0 || token.scanLength > buffer.count) return nullptr;
  return reinterpret_cast<const char*>(buffer.data + buffer.head + token.textOffset);
}

uint32_t tokenKind(const LdfReader* reader) {
  const char* text = tokenText(reader);
  if (text == nullptr) return 0;
  return tokenKindOf(reader->token.classFlags, text, reader->token.textLength);
}

uint32_t copyTokenText(const LdfReader* reader, char* destination, uint32_t limit) {
  const char* text = tokenText(reader);
  uint32_t length = 0;
  if (text != nullptr) {
    length = reader->token.textLength < limit ? reader->token.textLength : limit;
    std::memcpy(destination, text, length);
  }
  destination[length] = '\0';
  return length;
}

uint32_t messageTokenText(const LdfReader* reader, char* destination, uint32_t limit) {
  if (limit > kMessageTextLimit) limit = kMessageTextLimit;
  uint32_t length = copyTokenText(reader, destination, limit);
  constexpr uint32_t kEllipsisLength = 3;
  if (reader->token.textLength > limit && length >= kEllipsisLength) {
    std::memcpy(destination + length - kEllipsisLength, "...", kEllipsisLength);
  }
  for (uint32_t i = 0; i < length; ++i) {
    if (destination[i] == '\n') destination[i] = kNewlineStandIn;
  }
  return length;
}

}  // namespace lindec
