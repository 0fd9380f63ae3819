// Bytes from an input (a capture, an LDF, a signal's text) shown to people:
// every message and every line of text output stays one line and never
// carries raw control bytes to the terminal. Control characters are written
// as escapes: \n for a line feed, \t for a tab, \xHH for the others (a
// carriage return is \x0D).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lindec::text {

// The length of the valid UTF-8 sequence that starts at text[i], or 0.
// Overlong forms, surrogates and code points beyond U+10FFFF are invalid.
size_t utf8SequenceLength(std::string_view text, size_t i);

// `text` with its control characters (below 0x20, and DEL) escaped; other
// bytes as they are.
std::string escapeControls(std::string_view text);
// The same appended to *out, for the record streams' hot loops.
void appendEscapedControls(std::string* out, std::string_view text);

// For a message: control characters escaped, and also every byte above
// 0x7F that does not belong to a valid UTF-8 sequence (\xHH), so that a
// binary file's bytes show as what they are.
std::string escapeForMessage(std::string_view bytes);

}  // namespace lindec::text
