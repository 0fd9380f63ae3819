// Exact parsing of the numbers capture files hold, without binary floating
// point, so that a time written as 0.000104 s is exactly 104000 ns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lindec::capture {

std::string_view trimSpace(std::string_view text);

// Decimal digits only, no sign; false when empty, malformed or beyond 64 bits.
bool parseUnsigned(std::string_view text, uint64_t* value);
// An optional sign, then decimal digits; false beyond int64_t.
bool parseSigned(std::string_view text, int64_t* value);

// A decimal such as `-1.25`, `.5`, `3e-6` or `2.5E+3`, multiplied by
// 10^shift and rounded to the nearest integer (halves away from zero).
// False when malformed or when the result does not fit int64_t.
bool parseDecimalShifted(std::string_view text, int shift, int64_t* value);

// A samplerate such as `200 kHz`, `1.5 MHz`, `10MHz` or `48000` (Hz, kHz,
// MHz, GHz; any letter case). False unless it is a positive whole number of
// Hz that fits 64 bits.
bool parseSamplerate(std::string_view text, uint64_t* hz);
// `hz` in the largest of those units that shows it exactly: `200 kHz`.
std::string formatSamplerate(uint64_t hz);

}  // namespace lindec::capture
