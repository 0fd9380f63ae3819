// The link pass: after the last token it completes what the grammar cannot
// know while reading, and reports every object that was named but never
// properly defined. Its findings are log lines without a location prefix;
// a database with such errors is still used as it is.
#pragma once

#include "ldf/database.h"
#include "ldf/parser_state.h"

namespace lindec {

struct LogSink;

// Runs six passes over `database`, in this order:
//   1. nodes: a slave whose logical-node chain ends at a node without
//      attributes (or never ends) is not properly defined;
//   2. frames: undefined frames are reported, publisher mismatches between
//      a frame and its signals too, and unconditional and sporadic frames
//      take the classic checksum when the file's protocol version is 1.x or
//      a subscriber of one of their signals speaks protocol 1.x (a version
//      that could not be read is unknown and counts as neither);
//   3. event-triggered frames take the length and checksum model of their
//      first associated frame, and every associated frame that differs is
//      reported;
//   4. undefined signals and
//   5. undefined encoding types are reported;
//   6. a requested composite configuration that `parser` never closed is
//      reported.
// The findings go to `log`. `parser` is read only for compositeFound.
// Returns 1; 0 when the working stack for pass 3 could not be created or
// grown, and then the passes that had not run yet are not made.
int linkDatabase(LdfDatabase* database, const ParserState* parser, LogSink* log);

}  // namespace lindec
