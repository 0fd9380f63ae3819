// The parser driver: hands each token to the grammar, reports what it
// rejects and skips to where parsing can go on. Error reporting never stops
// the parse; only the fatal conditions the reader's status records do.
#pragma once

#include "ldf/reader.h"

namespace lindec {

struct LdfDatabase;

// Parses the whole file of an open reader into `database` and, when the
// tokens ended normally, links and checks it (linkDatabase). 1 when every
// token was read (syntax errors included, each logged) and the database was
// linked (its findings logged); 0 when the status recorded a fatal
// condition (read error, input ending inside a token, a section before the
// header, exhausted memory), in which case nothing is linked, or when the
// link pass had no working memory, which sets the status DataMemory.
int parseLdf(LdfReader* reader, LdfDatabase* database);

// One grammar step on the current token. 1 accepted; 0 rejected, with
// parser.errorKind set, or a fatal status.
int parseToken(LdfReader* reader);

// Skips from the rejected token to the end of its statement (';') or of
// its block ('}'), or to the '}' of the block around it, which then closes.
// 1 at a recovery point, 0 when the tokens ran out.
int skipToRecovery(LdfReader* reader);

}  // namespace lindec
