#include "cli/json.h"

#include <cstdint>

#include "text/escaped.h"

namespace lindec::cli {

namespace {

void appendLatin1(std::string* out, uint8_t byte) {
  out->push_back(static_cast<char>(0xC0 | (byte >> 6)));
  out->push_back(static_cast<char>(0x80 | (byte & 0x3F)));
}

// Printable ASCII (and DEL) other than the quote and the backslash stands
// for itself.
bool plainByte(uint8_t c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

}  // namespace

std::string faithfulUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (size_t length = text::utf8SequenceLength(text, i)) {
      out.append(text.substr(i, length));
      i += length - 1;
    } else {
      appendLatin1(&out, c);
    }
  }
  return out;
}

std::string dumpJson(const Json& value) {
  // Strict: a text that skipped faithfulUtf8 is a fault of ours, and must
  // not be mended silently by a replacement character.
  return value.dump(-1, ' ', false, Json::error_handler_t::strict);
}

// What dumpJson(jsonText(text)) writes, byte for byte, without building a
// JSON value: the record stream writes several strings for every record.
// Escapes as the library's compact dump has them: \" \\ \b \f \n \r \t,
// other control characters as \u00xx; everything else as faithfulUtf8 has it.
void appendJsonString(std::string* out, std::string_view text) {
  out->push_back('"');
  for (size_t i = 0; i < text.size(); ++i) {
    // Runs of plain bytes, most of any text, go in one append.
    size_t run = i;
    while (run < text.size() && plainByte(static_cast<uint8_t>(text[run])))
      ++run;
    if (run > i) {
      out->append(text.data() + i, run - i);
      i = run;
      if (i == text.size()) break;
    }
    const auto c = static_cast<uint8_t>(text[i]);
    switch (c) {
      case '"':
        out->append("\\\"");
        continue;
      case '\\':
        out->append("\\\\");
        continue;
      case '\b':
        out->append("\\b");
        continue;
      case '\f':
        out->append("\\f");
        continue;
      case '\n':
        out->append("\\n");
        continue;
      case '\r':
        out->append("\\r");
        continue;
      case '\t':
        out->append("\\t");
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out->append("\\u00");
      out->push_back(kHex[c >> 4]);
      out->push_back(kHex[c & 0x0F]);
    } else if (size_t length = text::utf8SequenceLength(text, i)) {
      out->append(text.substr(i, length));
      i += length - 1;
    } else {
      appendLatin1(out, c);
    }
  }
  out->push_back('"');
}

}  // namespace lindec::cli
