// The byte on the wire: a character is a dominant start bit, eight data
// bits, least significant first, and a recessive stop bit.
#pragma once

namespace lindec::lin {

inline constexpr int kDataBits = 8;
inline constexpr int kCharacterBits = 10;

}  // namespace lindec::lin
