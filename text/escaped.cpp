#include "text/escaped.h"

#include <cstdint>

namespace lindec::text {

namespace {

bool isControl(uint8_t c) {
  return c < 0x20 || c == 0x7F;
}

void appendEscape(std::string* out, uint8_t c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (c == '\n') {
    out->append("\\n");
  } else if (c == '\t') {
    out->append("\\t");
  } else {
    out->append("\\x");
    out->push_back(kHex[c >> 4]);
    out->push_back(kHex[c & 0x0F]);
  }
}

}  // namespace

size_t utf8SequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  size_t length = 0;
  uint32_t minimum = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code >= minimum && code <= 0x10FFFF && !surrogate ? length : 0;
}

void appendEscapedControls(std::string* out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    // Runs of text, nearly all of any text, go in one append.
    size_t run = i;
    while (run < text.size() && !isControl(static_cast<uint8_t>(text[run])))
      ++run;
    out->append(text.data() + i, run - i);
    if (run < text.size()) appendEscape(out, static_cast<uint8_t>(text[run++]));
    i = run;
  }
}

std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscapedControls(&out, text);
  return out;
}

std::string escapeForMessage(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<uint8_t>(bytes[i]);
    if (c < 0x80) {
      if (isControl(c)) {
        appendEscape(&out, c);
      } else {
        out.push_back(static_cast<char>(c));
      }
    } else if (const size_t length = utf8SequenceLength(bytes, i)) {
      out.append(bytes.substr(i, length));
      i += length - 1;
    } else {
      appendEscape(&out, c);
    }
  }
  return out;
}

}  // namespace lindec::text
