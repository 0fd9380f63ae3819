// The grammar's state inside an LdfReader. The reader only creates and
// clears it; the parser driver gives the fields their meaning.
#pragma once

#include <cstdint>

namespace lindec {

struct ParserState {
  uint32_t errorKind;  // outcome of the last rejected grammar step
  uint32_t context;    // current context, 0 to 52
  uint32_t expected;   // token-kind mask the next token must match; 0 starts a statement
  uint32_t step;       // position inside the current statement
  void* record;        // the database record the statement fills
  void* subRecord;     // the element inside it the statement fills
  uint32_t pending;    // kinds accepted in addition by the next token (TK_RBRACE only)
  uint32_t found;      // kind mask of the current token
  uint32_t depth;      // number of blocks open
  uint8_t headerSeen;
  uint8_t compositeFound;
};

// The context of the file's top level: the bottom of every context stack.
constexpr uint32_t kGlobalContext = 0;

}  // namespace lindec
