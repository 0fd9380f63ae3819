// Tells the analyser exports from our own CSV by their first lines.
#include <string>

#include "capture/csv_exports.h"
#include "capture/numbers.h"

namespace lindec::capture {

namespace {

// The next line of `text` from `*at`, without its line end.
std::string_view nextLine(std::string_view text, size_t* at) {
  const size_t end = text.find('\n', *at);
  std::string_view line = text.substr(*at, end == std::string_view::npos ? end : end - *at);
  *at = end == std::string_view::npos ? text.size() : end + 1;
  return trimSpace(line);
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

CsvDialect csvDialectOf(std::string_view head) {
  if (startsWith(head, "\xEF\xBB\xBF")) head.remove_prefix(3);  // a UTF-8 byte order mark
  size_t at = 0;
  std::string_view line;
  do {
    line = nextLine(head, &at);
  } while (line.empty() && at < head.size());
  if (startsWith(line, "Time [s],") || startsWith(line, "Time[s],"))
    return CsvDialect::ChangeExport;
  // Sigrok's comment block comes first and names the samplerate.
  while (startsWith(line, ";")) {
    if (startsWith(trimSpace(line.substr(1)), "Samplerate:")) return CsvDialect::SigrokCsv;
    if (at >= head.size()) break;
    line = nextLine(head, &at);
  }
  return CsvDialect::Transitions;
}

}  // namespace lindec::capture
