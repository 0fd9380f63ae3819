#include "ldf/report_status.h"

#include "plugin/lin_decoder.h"
#include "support/log_sink.h"

namespace lindec {

void reportStatus(LdfReader* reader) {
  LogSink* log = &reader->owner->log;
  char message[kStatusMessageSize];
  formatStatusMessage(reader, message, sizeof message);
  print(log, "LDFParser: %s", message);
  flush(log);
}

}  // namespace lindec
