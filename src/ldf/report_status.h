// The result line of an LDF load.
#pragma once

#include "ldf/reader.h"

namespace lindec {

// Logs "LDFParser: " and the message of the reader's status, and flushes
// the log so that the line, which has no newline, reaches the host.
void reportStatus(LdfReader* reader);

}  // namespace lindec
