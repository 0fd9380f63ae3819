// The texts that describe accepted node-configuration changes. Each is
// formatted into a host buffer of exactly its length plus the NUL and kept
// in the instance's text table; the functions return its text id, or 0
// when host memory ran out.
#pragma once

#include <cstdint>

namespace lindec {

struct LinDecoder;

// "'<node>' <- 0x<NAD> (NAD)".
uint32_t nadChangeText(LinDecoder* decoder, const char* node, uint8_t nad);
// "'<frame>' <- 0x<ID> (ID)".
uint32_t frameIdChangeText(LinDecoder* decoder, const char* frame, uint8_t id);

// One frame of an Assign frame identifier range: its new protected
// identifier, or 0x00 for a frame that was disabled.
struct RangeChange {
  const char* frame;
  uint8_t pid;
};
inline constexpr uint32_t kMaxRangeChanges = 4;

// The pieces "'<frame>' <- 0x<ID>,  " and "'<frame>' disabled, " in order,
// the last one ending in " (IDs)" instead of its comma and blank:
// "'X' <- 0x12,  'Y' disabled (IDs)", "'X' <- 0x12  (IDs)". `count` is 1 to
// kMaxRangeChanges.
uint32_t rangeChangeText(LinDecoder* decoder, const RangeChange* changes, uint32_t count);

}  // namespace lindec
