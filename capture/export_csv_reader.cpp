// Reads a change export (`Time [s],Channel 0,…`) line by line.
#include <algorithm>
#include <numeric>
#include <vector>

#include "capture/change_list_end.h"
#include "capture/channel_select.h"
#include "capture/csv_exports.h"
#include "capture/csv_fields.h"
#include "capture/line_reader.h"
#include "capture/numbers.h"
#include "capture/transition_builder.h"

namespace lindec::capture {

// Takes the same steps as readCsv, but counts time from the first row and leaves the end of the
// capture to endChangeList. Only blank lines are skipped; a line starting with `;` or `#` is read
// as a row.
bool readChangeExportCsv(const std::string& path, const ReadOptions& options, Capture* out,
                         std::string* error) {
  *out = Capture{};
  LineReader in;
  if (!in.open(path, options.progress, error)) return false;
  auto fail = [&](const std::string& message) {
    *error = path + ":" + std::to_string(std::max<uint64_t>(in.lineNumber(), 1)) + ": " + message;
    return false;
  };
  std::string_view line;
  do {
    if (!in.next(&line)) return fail(in.failed() ? "read error" : "missing header row");
  } while (trimSpace(line).empty());
  // The byte order mark would otherwise become part of the first field.
  if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);

  std::vector<std::string_view> fields;
  splitCsvFields(line, &fields);
  std::vector<std::string> names(fields.begin() + 1, fields.end());
  if (names.empty()) return fail("no channel column after '" + std::string(fields[0]) + "'");
  size_t chosen = 0;
  const std::string where = path + ":" + std::to_string(in.lineNumber());
  if (!selectColumn(names, options.channel, where, out, &chosen, error)) return false;
  const size_t columns = fields.size();

  TransitionBuilder builder;
  int64_t first = 0;
  int64_t previous = 0;
  int64_t step = 0;  // gcd of the steps between rows: every channel's changes count
  while (in.next(&line)) {
    if (trimSpace(line).empty()) continue;
    splitCsvFields(line, &fields);
    if (fields.size() != columns) {
      return fail(std::to_string(fields.size()) + " fields, expected " + std::to_string(columns));
    }
    int64_t time = 0;
    if (!parseDecimalShifted(fields[0], 9, &time)) {
      return fail("bad time '" + std::string(fields[0]) + "' (seconds expected)");
    }
    // An empty builder means this is the first row. Its time becomes 0, which equals the initial
    // `previous` and so passes the order check. Rows at 5.0 s and 5.25 s become 0 and 250000000
    // ns.
    if (builder.empty()) first = time;
    time -= first;
    if (time < previous) {
      return fail("time goes backwards: " + std::string(fields[0]) + " after the row before");
    }
    // gcd(0, x) is x, so starting from 0 has no effect on the result, nor has a row at an
    // unchanged time. Rows at 0, 300 and 500 ns give 0, then 300, then gcd(300, 200) = 100.
    step = std::gcd(step, time - previous);
    uint8_t level = 0;
    for (size_t i = 1; i < columns; ++i) {
      uint8_t bit = 0;
      if (!parseLevel(fields[i], &bit)) {
        return fail("level '" + std::string(fields[i]) + "' in column '" + names[i - 1] +
                    "' is not 0 or 1");
      }
      // `names` leaves out the time column, hence the + 1. The loop runs on so that the remaining
      // columns are checked.
      if (i == chosen + 1) level = bit;
    }
    builder.sample(time, level);
    previous = time;
    ++out->sampleCount;
  }
  if (in.failed()) return fail("read error");
  if (builder.empty()) return fail("no data rows");
  // Must come before finish(), as it still works on the builder.
  if (!endChangeList(&builder, options, path, out, error)) return false;
  out->transitions = builder.finish();
  out->samplePeriodNs = std::max<int64_t>(step, 1);
  out->format = "export-csv";
  return true;
}

}  // namespace lindec::capture
