// Text output through a host record's text slots.
#pragma once

#include <cstdint>

#include "lindec/proto_host.h"

namespace lindec {

// printf-style text through `out`'s writeFormatted.
void writeFormatted(ProtoHost* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

inline void setTextStyle(ProtoHost* out, uint32_t style) {
  out->setTextStyle(out, style);
}

}  // namespace lindec
