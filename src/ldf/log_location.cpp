/*
 * Prefixes parser messages with the current token's start position.
 */
#include "ldf/log_location.h"

#include "support/log_sink.h"

namespace lindec {

void logLocation(LdfReader* reader) {
  print(reader->log, "(%s, %3u.%02u)", reader->fileName, reader->token.startLine,
        reader->token.startColumn);
}

}  // namespace lindec
