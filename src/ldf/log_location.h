// The location prefix of every parser message: the one place that formats
// where in the file the current token stands.
#pragma once

#include "ldf/reader.h"

namespace lindec {

// Logs "(%s, %3u.%02u)" with the file name and the current token's start
// line and column to the owner's log; the message follows on the same line.
void logLocation(LdfReader* reader);

}  // namespace lindec
