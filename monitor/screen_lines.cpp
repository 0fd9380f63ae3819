/*
 * Counts, cuts and pads text by UTF-8 character instead of by byte, and joins styled pieces into
 * one line whose escape sequences take no columns.
 */
#include "monitor/screen_lines.h"

namespace lindec::monitor {

namespace {

bool continuesCharacter(char c) {
  // Continuation bytes have the form 10xxxxxx. In "é" (C3 A9), C3 counts as a column and A9 does
  // not.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

size_t columnsOf(std::string_view text) {
  size_t columns = 0;
  for (char c : text)
    columns += !continuesCharacter(c);
  return columns;
}

std::string cutToColumns(std::string_view text, size_t columns) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (continuesCharacter(text[i])) continue;
    // Cutting at the next character's first byte keeps all continuation bytes of the last one
    // kept.
    if (seen == columns) return std::string(text.substr(0, i));
    ++seen;
  }
  return std::string(text);
}

std::string fitLine(const std::vector<Piece>& pieces, size_t width) {
  std::string line;
  size_t left = width;
  for (const Piece& piece : pieces) {
    if (left == 0) break;
    const std::string text = cutToColumns(piece.text, left);
    left -= columnsOf(text);
    if (piece.style.empty()) {
      line += text;
    } else {
      // Style and reset are added after the cut, so a shortened piece still ends its style.
      line.append(piece.style);
      line += text;
      line.append(kReset);
    }
  }
  return line;
}

std::string padded(std::string text, size_t columns, bool right) {
  const size_t have = columnsOf(text);
  if (have >= columns) return text;
  if (right) return std::string(columns - have, ' ') + text;
  return text + std::string(columns - have, ' ');
}

}  // namespace lindec::monitor
