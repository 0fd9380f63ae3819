/*
 * Wraps variadic arguments in a va_list for the host's writeFormatted slot.
 */
#include "support/host_output.h"

#include <cstdarg>

namespace lindec {

void writeFormatted(ProtoHost* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  out->writeFormatted(out, format, args);
  va_end(args);
}

}  // namespace lindec
