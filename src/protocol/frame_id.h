// A frame identifier: the six low bits of the protected identifier, 0 to 63.
#pragma once

#include <cstdint>

namespace lindec {

inline constexpr int kFrameIdBits = 6;
inline constexpr uint8_t kFrameIdMask = (1u << kFrameIdBits) - 1;

}  // namespace lindec
