#include "ldf/log_location.h"

#include "plugin/lin_decoder.h"
#include "support/log_sink.h"

namespace lindec {

void logLocation(LdfReader* reader) {
  print(&reader->owner->log, "(%s, %3u.%02u)", reader->fileName, reader->token.startLine,
        reader->token.startColumn);
}

}  // namespace lindec
