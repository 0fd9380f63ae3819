// Names read from an LDF: bounded text fields and the one way they compare.
#pragma once

#include <cstdint>

namespace lindec {

// A name keeps at most kMaxNameLength characters; its field holds them and
// the terminating NUL.
inline constexpr uint32_t kMaxNameLength = 100;
inline constexpr uint32_t kNameFieldSize = kMaxNameLength + 1;

// Stores the first kMaxNameLength characters of `name` in `field` (of
// kNameFieldSize bytes) and terminates it.
void copyName(char* field, const char* name);

// 1 when `name` is the name held by `field`. A longer name is seen as what
// copyName would keep of it, so looking a name up finds the record that was
// made from it; the comparison is case-sensitive and bounded by the field.
int sameName(const char* field, const char* name);

}  // namespace lindec
