/*
 * Wraps std::from_chars so that a number counts only if it uses up the whole text. The public
 * functions deal with sign or prefix, then share parseWhole.
 */
#include "text/integers.h"

#include <charconv>
#include <system_error>

namespace lindec::text {

namespace {

template <typename Int>
IntegerParse parseWhole(std::string_view text, Int* value, int base) {
  if (text.empty()) return IntegerParse::Malformed;
  Int parsed = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed, base);
  // On overflow from_chars still moves ptr past all the digits, so "99999999999999999999x" stops
  // at the x and falls through to Malformed.
  if (ec == std::errc::result_out_of_range && ptr == end) return IntegerParse::OutOfRange;
  if (ec != std::errc() || ptr != end) return IntegerParse::Malformed;
  *value = parsed;
  return IntegerParse::Ok;
}

}  // namespace

IntegerParse parseInteger(std::string_view text, uint64_t* value, int base) {
  return parseWhole(text, value, base);
}

IntegerParse parseInteger(std::string_view text, int64_t* value, int base) {
  // from_chars takes a '-' but not a '+'; "+-1" stays malformed.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this check, from_chars would accept the "-1" left over from "+-1".
    if (!text.empty() && text.front() == '-') return IntegerParse::Malformed;
  }
  return parseWhole(text, value, base);
}

IntegerParse parseDecimalOrHex(std::string_view text, uint64_t* value) {
  if (hasHexPrefix(text)) return parseInteger(text.substr(2), value, 16);
  return parseInteger(text, value, 10);
}

}  // namespace lindec::text
