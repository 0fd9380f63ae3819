#include "plugin/load_ldf.h"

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
int loadLdf(LinDecoder* decoder, ReaderStatus* finalStatus) {
  if (finalStatus) *finalStatus = ReaderStatus::Ok;
  auto* database =
      static_cast<LdfDatabase*>(allocateThrough(ownerOf(decoder), sizeof(LdfDatabase)));
  decoder->database = database;
  bool created =
      database != nullptr &&
      initDatabase(database, ownerOf(decoder),
                   decoder->compositeConfig[0] != '\0' ? decoder->compositeConfig : nullptr);
  if (decoder->ldf[0] == '\0') return 1;

  LdfReader reader;
  bool opened = false;
  if (created) {
    opened = openReader(&reader, decoder, decoder->ldf, kReadBufferSize);
  } else {
    // The report still needs a reader in a defined state; it tells of the
    // exhausted memory.
    initUnopenedReader(&reader, decoder, decoder->ldf);
  }
  print(&decoder->log, "LDFParser: start parsing...  [version %s]\n", kParserVersion);
  bool parsed = opened && parseLdf(&reader, database);
  reportStatus(&reader);
  if (finalStatus) *finalStatus = reader.status;
  closeReader(&reader);
  return parsed ? 1 : 0;
}

}  // namespace lindec
