// printf formatting of the plain conversions display functions use, without
// the cost of vsnprintf: a display runs for every record a decode writes.
#pragma once

#include <cstdarg>
#include <string>

namespace lindec::host {

// Appends `format` with `args` to `out` exactly as vsnprintf would and
// answers true, when every conversion is one of %d %i %u %x %X (flag 0, a
// width, a precision, length hh h l ll), a bare %c or %s, or %%. Otherwise
// answers false having read no argument and appended nothing, so that the
// caller formats it the usual way.
bool formatSimple(const char* format, va_list args, std::string* out);

}  // namespace lindec::host
