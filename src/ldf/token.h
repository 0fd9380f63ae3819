// The token the tokenizer has just scanned, and the running position.
#pragma once

#include <cstdint>

namespace lindec {

// A token is never copied: its characters are the first `scanLength` bytes
// at the read buffer's head, and its text the `textLength` bytes that start
// `textOffset` bytes after the head. They stay there until the next
// nextToken call consumes them.
struct LdfToken {
  uint32_t textLength;  // quotes and comment markers excluded
  uint32_t textOffset;  // 0 plain token, 1 string, 2 comment
  uint32_t classFlags;  // ClassFlag bits; 0 when no class fits
  uint32_t line;        // line of the next character to be read, from 1
  uint32_t column;      // column of the next character to be read, from 1
  uint32_t startLine;   // position of the token's first character
  uint32_t startColumn;
  uint32_t scanLength;  // characters from the head that belong to the token
};

// What textOffset tells about a token's sort.
constexpr uint32_t kPlainTextOffset = 0;
constexpr uint32_t kStringTextOffset = 1;
constexpr uint32_t kCommentTextOffset = 2;

}  // namespace lindec
