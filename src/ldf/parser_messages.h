// The messages of the parser driver. Every one starts with the location
// prefix of the token it is about.
#pragma once

#include <cstdint>

#include "ldf/reader.h"

namespace lindec {

// "... ERROR: expected token '<kinds>' in '<context>' context, but found
// '<kinds>' '<text>'!" (or "expected '<block context>' context" at a
// statement start). Words show their text; a delimiter only its kind.
void reportUnexpected(LdfReader* reader);
// "... INFO: tokens skipped till token '<text>', context is now '<block context>'."
void reportSkipped(LdfReader* reader);
// "... ERROR: string '<text>' has wrong format! "00.01" to "99.99" expected."
void reportVersionFormat(LdfReader* reader);
// A kind mask as its display names: " 'a', 'b'"; " 'UNKNOWN TOKEN'" for 0.
void printKindMask(LdfReader* reader, uint32_t mask);

}  // namespace lindec
