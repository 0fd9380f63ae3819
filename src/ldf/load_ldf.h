// The LDF load that opens every layer-1 run.
#pragma once

#include "ldf/reader_status.h"

namespace lindec {

struct LdfDatabase;
struct LogSink;

// Builds a fresh database in `*database` from the file `path` (nothing is
// read when it is empty), with the start line, the parser's messages and
// the result line in `log`; its host field owns every container. The
// database is opened for the composite configuration `compositeConfig`
// (none when null or empty). Returns 1 when decoding may go on, 0 when the
// layer-1 run must end with -2. `finalStatus`, when given, receives the
// reader's last status (Ok when no file was read).
int loadLdf(LogSink* log, const char* path, const char* compositeConfig, LdfDatabase** database,
            ReaderStatus* finalStatus = nullptr);

}  // namespace lindec
