/*
 * Writes a transition list as a two-column CSV, one row per transition, under a `time_ns` header
 * that readCsv accepts.
 */
#include "capture/csv.h"
#include "capture/text_writer.h"
#include "capture/transition_checks.h"

namespace lindec::capture {

bool writeCsv(const std::string& path, const std::vector<host::Transition>& transitions,
              const std::string& columnName, std::string* error) {
  // Both checks come before open(), so a refused list or name never gets as far as the file.
  if (!checkWritable(path, transitions, error) || !checkName(path, columnName, error)) {
    return false;
  }
  TextWriter out;
  if (!out.open(path, error)) return false;
  out.put("time_ns,");
  out.put(columnName);
  out.put("\n");
  for (const host::Transition& t : transitions) {
    out.putInt(t.time);
    out.put(t.level ? ",1\n" : ",0\n");
  }
  return out.close(error);
}

}  // namespace lindec::capture
