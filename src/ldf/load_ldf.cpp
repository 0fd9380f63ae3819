#include "ldf/load_ldf.h"

#include "ldf/database.h"
#include "ldf/parser.h"
#include "ldf/reader.h"
#include "ldf/report_status.h"
#include "support/log_sink.h"

namespace lindec {

namespace {

constexpr const char* kParserVersion = "0.1 (17. Sep 2007)";

}  // namespace

// Every run builds a fresh database: assignments that node configuration
// added during the previous pass are gone. The old database is abandoned to
// the host's memory, never released.
int loadLdf(LogSink* log, const char* path, const char* compositeConfig, LdfDatabase** database,
            ReaderStatus* finalStatus) {
  if (finalStatus) *finalStatus = ReaderStatus::Ok;
  HostOwner owner = &log->host;
  auto* fresh = static_cast<LdfDatabase*>(allocateThrough(owner, sizeof(LdfDatabase)));
  *database = fresh;
  bool created =
      fresh != nullptr &&
      initDatabase(
          fresh, owner,
          compositeConfig != nullptr && compositeConfig[0] != '\0' ? compositeConfig : nullptr);
  if (path[0] == '\0') return 1;

  LdfReader reader;
  bool opened = false;
  if (created) {
    opened = openReader(&reader, log, path, kReadBufferSize);
  } else {
    // The report still needs a reader in a defined state; it tells of the
    // exhausted memory.
    initUnopenedReader(&reader, log, path);
  }
  print(log, "LDFParser: start parsing...  [version %s]\n", kParserVersion);
  bool parsed = opened && parseLdf(&reader, fresh);
  reportStatus(&reader);
  if (finalStatus) *finalStatus = reader.status;
  closeReader(&reader);
  return parsed ? 1 : 0;
}

}  // namespace lindec
