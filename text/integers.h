// Whole-string integers, the one way every host tool reads them: the text
// must be the number and nothing else (no spaces, no trailing letters).
#pragma once

#include <cstdint>
#include <string_view>

namespace lindec::text {

enum class IntegerParse { Ok, Malformed, OutOfRange };

// Digits in `base`. Signed types take one leading '+' or '-'; unsigned
// types take no sign at all. *value is set only on Ok.
IntegerParse parseInteger(std::string_view text, uint64_t* value, int base = 10);
IntegerParse parseInteger(std::string_view text, int64_t* value, int base = 10);

// Decimal digits, or hexadecimal digits after 0x or 0X; no sign.
IntegerParse parseDecimalOrHex(std::string_view text, uint64_t* value);

inline bool hasHexPrefix(std::string_view text) {
  return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

}  // namespace lindec::text
