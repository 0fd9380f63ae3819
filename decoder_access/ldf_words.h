// The words of an LDF as the decoder's own tokenizer cuts them, for host
// tools that read sections the decoder skips (the schedule tables).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lindec::access {

// One token, comments left out.
struct LdfWord {
  enum class Kind { Word, Number, String, LeftBrace, RightBrace, Comma, Semicolon, Colon, Other };
  Kind kind = Kind::Other;
  std::string text;  // as written; a string without its quotes
  uint32_t line = 0;
};

// Every word of the file at `path`. False with *error when the file cannot
// be read or input ends inside a token.
bool readLdfWords(const std::string& path, std::vector<LdfWord>* words, std::string* error);

}  // namespace lindec::access
