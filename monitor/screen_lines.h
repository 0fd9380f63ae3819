// Lines of styled text fitted to a terminal's width: the monitor's one
// place that counts columns and writes escape sequences.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lindec::monitor {

// The styles the monitor draws with, as ANSI SGR sequences.
inline constexpr std::string_view kPlain = "";
inline constexpr std::string_view kTitle = "\x1b[7m";       // reverse video
inline constexpr std::string_view kChanged = "\x1b[1;33m";  // bold yellow
inline constexpr std::string_view kError = "\x1b[31m";      // red
inline constexpr std::string_view kDim = "\x1b[2m";
inline constexpr std::string_view kReset = "\x1b[0m";

struct Piece {
  std::string text;
  std::string_view style = kPlain;
};

// Columns `text` takes: one per UTF-8 character (the units signals carry
// may be outside ASCII); control bytes never reach here.
size_t columnsOf(std::string_view text);

// `text` cut to at most `columns` columns, never inside a character.
std::string cutToColumns(std::string_view text, size_t columns);

// The pieces one after another, cut at `width` columns, each in its style.
std::string fitLine(const std::vector<Piece>& pieces, size_t width);

// `text` padded with blanks (on the left when `right`) to `columns`.
std::string padded(std::string text, size_t columns, bool right = false);

}  // namespace lindec::monitor
