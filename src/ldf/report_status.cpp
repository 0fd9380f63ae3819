/*
 * Logs the load's final status; call it before closeReader, which nulls the log pointer used here.
 */
#include "ldf/report_status.h"

#include "support/log_sink.h"

namespace lindec {

void reportStatus(LdfReader* reader) {
  LogSink* log = reader->log;
  char message[kStatusMessageSize];
  formatStatusMessage(reader, message, sizeof message);
  print(log, "LDFParser: %s", message);
  flush(log);
}

}  // namespace lindec
