// The plug-in's rules for the bytes of a LIN frame, for host tools that
// write frames in other formats: the protected identifier and the checksum.
#pragma once

#include "frame/checksum.h"      // IWYU pragma: export
#include "frame/protected_id.h"  // IWYU pragma: export
