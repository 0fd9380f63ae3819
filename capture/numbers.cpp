/*
 * Parses numbers by integer arithmetic on their decimal digits. splitDecimal cuts the text into
 * digit groups and an exponent, scaleMagnitude moves the point and builds the magnitude, and the
 * public parsers add the sign or the unit. Plain integers go to text::parseInteger instead.
 */
#include "capture/numbers.h"

#include <limits>

#include "text/ascii_case.h"
#include "text/integers.h"

namespace lindec::capture {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A decimal as significant digits (no leading zeros) times 10^exponent.
struct Decimal {
  bool negative = false;
  std::string_view intDigits;   // before the point
  std::string_view fracDigits;  // after the point
  int64_t exponent = 0;         // from an `e` suffix
};

// Digits on one side of the point are enough, so `5.` and `.5` pass and `.` alone does not. The
// views point into `s`, whose text must outlive `d`. Anything left after the number makes it fail.
bool splitDecimal(std::string_view s, bool allowSign, Decimal* d) {
  size_t i = 0;
  if (allowSign && i < s.size() && (s[i] == '+' || s[i] == '-')) d->negative = s[i++] == '-';
  const size_t intStart = i;
  while (i < s.size() && isDigit(s[i]))
    ++i;
  d->intDigits = s.substr(intStart, i - intStart);
  if (i < s.size() && s[i] == '.') {
    const size_t fracStart = ++i;
    while (i < s.size() && isDigit(s[i]))
      ++i;
    d->fracDigits = s.substr(fracStart, i - fracStart);
  }
  if (d->intDigits.empty() && d->fracDigits.empty()) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negExp = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negExp = s[i++] == '-';
    const size_t expStart = i;
    int64_t e = 0;
    // Digits past the cap are consumed but not added, so e cannot overflow and stays at 999999 or
    // below.
    while (i < s.size() && isDigit(s[i])) {
      // Far beyond any exponent that leaves a representable result.
      if (e < 100000) e = e * 10 + (s[i] - '0');
      ++i;
    }
    if (i == expStart) return false;
    d->exponent = negExp ? -e : e;
  }
  return i == s.size();
}

// The magnitude of d * 10^shift rounded to nearest (halves up), or exactly
// when `exact`; false on overflow of 64 bits or, if exact, on a fraction.
bool scaleMagnitude(const Decimal& d, int64_t shift, bool exact, uint64_t* out) {
  // All digits in a row, the point after intDigits.
  std::string digits;
  digits.reserve(d.intDigits.size() + d.fracDigits.size());
  digits.append(d.intDigits).append(d.fracDigits);
  const size_t firstNonZero = digits.find_first_not_of('0');
  if (firstNonZero == std::string::npos) {
    *out = 0;
    return true;
  }
  // `0.000104` with shift 9 leaves digits 104 and k = 0 - 6 + 9 = 3, giving 104000. `1.25` with
  // shift 1 has k = -1 and keep = 2, so v is 12 and the dropped 5 rounds it up to 13.
  digits.erase(0, firstNonZero);
  // value = digits * 10^k
  const int64_t k = d.exponent - static_cast<int64_t>(d.fracDigits.size()) + shift;
  // The leading digits that stay in front of the point.
  const int64_t keep = static_cast<int64_t>(digits.size()) + (k < 0 ? k : 0);
  // v fits 64 bits before each step, so ten times v plus a digit fits 128 and the overflow test
  // can follow the arithmetic.
  unsigned __int128 v = 0;
  constexpr unsigned __int128 kMax = std::numeric_limits<uint64_t>::max();
  for (int64_t i = 0; i < keep; ++i) {
    v = v * 10 + static_cast<unsigned>(digits[i] - '0');
    if (v > kMax) return false;
  }
  if (k > 0) {
    // The first digit is not zero, so v is at least 1 and even a huge k overflows and returns
    // within 20 rounds.
    for (int64_t i = 0; i < k; ++i) {
      v *= 10;
      if (v > kMax) return false;
    }
  } else if (k < 0) {
    // Below a tenth of a unit: nothing to round up to.
    if (keep < 0) {
      if (exact) return false;
      *out = 0;
      return true;
    }
    // With keep at 0 the first digit is the tenths digit: 0.6 has v = 0 and rounds up to 1.
    const size_t dropped = static_cast<size_t>(keep);
    if (exact) {
      if (digits.find_first_not_of('0', dropped) != std::string::npos) return false;
    } else if (dropped < digits.size() && digits[dropped] >= '5') {
      if (++v > kMax) return false;
    }
  }
  *out = static_cast<uint64_t>(v);
  return true;
}

}  // namespace

std::string_view trimSpace(std::string_view text) {
  const size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const size_t e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

bool parseUnsigned(std::string_view text, uint64_t* value) {
  return text::parseInteger(text, value) == text::IntegerParse::Ok;
}

bool parseSigned(std::string_view text, int64_t* value) {
  return text::parseInteger(text, value) == text::IntegerParse::Ok;
}

bool parseDecimalShifted(std::string_view text, int shift, int64_t* value) {
  Decimal d;
  uint64_t magnitude = 0;
  if (!splitDecimal(text, true, &d) || !scaleMagnitude(d, shift, false, &magnitude)) return false;
  // Tested before the sign is applied, so the negation cannot overflow; -2^63 is refused as well.
  if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  *value = d.negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// The number ends at the first character that is neither digit nor point, so a sign or an exponent
// falls into the unit and is refused. `1.5 MHz` has digits 15 and k = 5, giving 1500000; `0.5 Hz`
// fails because it is not whole.
bool parseSamplerate(std::string_view text, uint64_t* hz) {
  text = trimSpace(text);
  size_t numberEnd = 0;
  while (numberEnd < text.size() && (isDigit(text[numberEnd]) || text[numberEnd] == '.'))
    ++numberEnd;
  const std::string_view unit = trimSpace(text.substr(numberEnd));
  int shift = 0;
  if (unit.empty() || text::equalsNoCase(unit, "hz")) {
    shift = 0;
  } else if (text::equalsNoCase(unit, "khz")) {
    shift = 3;
  } else if (text::equalsNoCase(unit, "mhz")) {
    shift = 6;
  } else if (text::equalsNoCase(unit, "ghz")) {
    shift = 9;
  } else {
    return false;
  }
  Decimal d;
  uint64_t v = 0;
  if (!splitDecimal(text.substr(0, numberEnd), false, &d) || !scaleMagnitude(d, shift, true, &v) ||
      v == 0) {
    return false;
  }
  *hz = v;
  return true;
}

std::string formatSamplerate(uint64_t hz) {
  static constexpr struct {
    uint64_t factor;
    const char* unit;
  } kUnits[] = {{1000000000, " GHz"}, {1000000, " MHz"}, {1000, " kHz"}};
  // The largest factor comes first: 1500000 is no multiple of 1000000 and becomes `1500 kHz`. Zero
  // is a multiple of each factor, so it is kept out and gives `0 Hz`.
  for (const auto& u : kUnits)
    if (hz != 0 && hz % u.factor == 0) return std::to_string(hz / u.factor) + u.unit;
  return std::to_string(hz) + " Hz";
}

}  // namespace lindec::capture
