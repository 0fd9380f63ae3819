// Development views of the reader's input: the raw buffer and the token
// stream with its classes. Nothing in the decoder depends on them.
#pragma once

#include <cstdio>

#include "ldf/reader.h"

namespace lindec {

// Writes every unconsumed buffered byte to `stream` and consumes them; the
// current token, whose characters went with them, is dropped too, so the
// next nextToken starts at the bytes read after them. 0 with
// "BUFFER ERROR!\n" written when the buffer is empty.
int dumpBuffer(LdfReader* reader, FILE* stream);

// Reads every remaining token. For each: the location prefix to the log,
// then to stderr its class names (" 'NAME'", comma-separated) and
// " token found: '<scanned characters>'". 1 when the tokens ended with the
// status EndOfFile (or Ok), 0 on any other end.
int dumpTokens(LdfReader* reader);

}  // namespace lindec
