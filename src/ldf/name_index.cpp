/*
 * Hashes names and resets the index that the header's templates probe and grow.
 */
#include "ldf/name_index.h"

namespace lindec {

namespace {

constexpr uint32_t kFnvOffsetBasis = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

}  // namespace

void initNameIndex(NameIndex* index) {
  release(&index->slots);
  index->entries = 0;
}

uint32_t hashName(const char* name) {
  uint32_t hash = kFnvOffsetBasis;
  for (uint32_t i = 0; i < kMaxNameLength && name[i] != '\0'; ++i) {
    // Without the cast, bytes above 127 could sign-extend into the upper hash bits.
    hash = (hash ^ static_cast<uint8_t>(name[i])) * kFnvPrime;
  }
  return hash;
}

}  // namespace lindec
