// Conversions and warnings that every section of the grammar shares. They
// read the current token of the reader.
#pragma once

#include <cstdint>

#include "ldf/database.h"
#include "ldf/reader.h"

namespace lindec {

constexpr uint32_t kKeywordSize = 31;

// Version 2.1 or later: major above 2, or 2 with a minor above 0.
inline bool isVersion21OrLater(LinVersion version) {
  return version.major > 2 || (version.major == 2 && version.minor > 0);
}

// A version "MM.mm" of at most five characters, both numbers at most 99 and
// not both 0: "00.01" to "99.99", so 2.1, 02.01 and 2.10 are (2, 1), (2, 1)
// and (2, 10). 0 when the text fails any test; `version` is then untouched.
int parseVersion(const LdfReader* reader, LinVersion* version);

// The value of a number (decimal) or hexnumber token, as a signed 32-bit
// value. Decimal values beyond 32 bits saturate; hexadecimal ones keep
// their low 32 bits. A number token without digits (a lone '-' or '.')
// yields 0.
int32_t parseInteger(const LdfReader* reader);

// The value of a float token; `value` is untouched when the token is no
// float or its text cannot be read.
void parseFloat(const LdfReader* reader, double* value);

// The 1-based number of the first entry of `table` equal to the text
// (exact, case-sensitive); 0 when none. The table ends at its first empty
// entry.
uint32_t matchKeyword(const char* text, uint32_t length, const char (*table)[kKeywordSize]);
// matchKeyword on the current token's text.
uint32_t matchTokenKeyword(const LdfReader* reader, const char (*table)[kKeywordSize]);

// Logs that the current token's value overflows a field of `bits` bits.
void warnOverflow(LdfReader* reader, int bits);
// warnOverflow when `value` lies outside what a field of `bits` bits (8, 16,
// or 6 for frame identifiers) may hold: -128 to 255, -32768 to 65535, 0 to 63.
void checkOverflow(LdfReader* reader, int32_t value, int bits);
// Logs that the current token is a feature of protocol `version` and later.
void warnVersionFeature(LdfReader* reader, const char* version);

}  // namespace lindec
