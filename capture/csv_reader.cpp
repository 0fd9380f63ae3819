// Reads a CSV file of transitions line by line.
#include <algorithm>
#include <charconv>

#include "capture/channel_select.h"
#include "capture/csv.h"
#include "capture/line_reader.h"
#include "capture/numbers.h"
#include "capture/transition_builder.h"
#include "text/ascii_case.h"

namespace lindec::capture {

namespace {

// A field without the spaces and double quotes around it.
std::string_view clean(std::string_view field) {
  field = trimSpace(field);
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    field = trimSpace(field.substr(1, field.size() - 2));
  }
  return field;
}

// A sign, then digits, within int64_t: the time of every row of a long
// file, so std::from_chars (which takes no '+' of its own).
bool parseNanoseconds(std::string_view text, int64_t* value) {
  const bool plus = !text.empty() && text[0] == '+';
  const size_t digit = !text.empty() && (plus || text[0] == '-') ? 1 : 0;
  // A digit must follow the sign. Without this, `+-5` would lose its plus and from_chars would
  // accept the rest as -5.
  if (digit >= text.size() || text[digit] < '0' || text[digit] > '9') return false;
  if (plus) text.remove_prefix(1);
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end check refuses trailing text such as `12x`; ec reports a value beyond int64_t.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  *value = v;
  return true;
}

// Gives one field more than there are commas, so even an empty line yields one and fields[0]
// exists. The fields are views into the text of `line` and last only as long as it does.
void split(std::string_view line, std::vector<std::string_view>* fields) {
  fields->clear();
  for (;;) {
    const size_t comma = line.find(',');
    fields->push_back(clean(line.substr(0, comma)));
    if (comma == std::string_view::npos) return;
    line.remove_prefix(comma + 1);
  }
}

bool skippable(std::string_view line) {
  line = trimSpace(line);
  return line.empty() || line.front() == '#' || line.front() == ';';
}

}  // namespace

// Works in two phases: the header fixes the columns and the chosen one, then each row is checked
// whole and one level goes to the builder. After a failure `out` may hold the channel list and a
// row count, but no transitions.
bool readCsv(const std::string& path, const ReadOptions& options, Capture* out,
             std::string* error) {
  *out = Capture{};
  LineReader in;
  if (!in.open(path, options.progress, error)) return false;
  auto fail = [&](const std::string& message) {
    *error = path + ":" + std::to_string(std::max<uint64_t>(in.lineNumber(), 1)) + ": " + message;
    return false;
  };

  std::string_view line;
  bool haveHeader = false;
  while (!haveHeader && in.next(&line))
    haveHeader = !skippable(line);
  if (!haveHeader) return fail(in.failed() ? "read error" : "missing header row");

  std::vector<std::string_view> fields;
  split(line, &fields);
  const std::string timeColumn = text::loweredAscii(fields[0]);
  if (timeColumn != "time" && timeColumn != "time_ns") {
    return fail("missing header row: the first column must be 'time' or 'time_ns', not '" +
                std::string(fields[0]) + "'");
  }
  const bool nanoseconds = timeColumn == "time_ns";
  // Copied into strings because the views in `fields` do not survive the next line read.
  std::vector<std::string> names(fields.begin() + 1, fields.end());
  if (names.empty()) return fail("no level column after '" + std::string(fields[0]) + "'");
  size_t chosen = 0;
  const std::string where = path + ":" + std::to_string(in.lineNumber());
  if (!selectColumn(names, options.channel, where, out, &chosen, error)) return false;
  // Includes the time column, so names[i] belongs to fields[i + 1].
  const size_t columns = fields.size();

  TransitionBuilder builder;
  int64_t previous = 0;
  while (in.next(&line)) {
    if (skippable(line)) continue;
    split(line, &fields);
    if (fields.size() != columns) {
      return fail(std::to_string(fields.size()) + " fields, expected " + std::to_string(columns));
    }
    int64_t time = 0;
    const bool timeOk =
        nanoseconds ? parseNanoseconds(fields[0], &time) : parseDecimalShifted(fields[0], 9, &time);
    if (!timeOk) return fail("bad time '" + std::string(fields[0]) + "'");
    // The first row may have a negative time, so it is not compared with the initial 0. Equal
    // times pass.
    if (!builder.empty() && time < previous) {
      return fail("time goes backwards: " + std::string(fields[0]) + " after the row before");
    }
    // Columns that were not chosen are checked too, so a damaged row fails whichever channel is
    // read.
    for (size_t i = 1; i < columns; ++i) {
      if (fields[i] != "0" && fields[i] != "1") {
        return fail("level '" + std::string(fields[i]) + "' in column '" + names[i - 1] +
                    "' is not 0 or 1");
      }
    }
    builder.sample(time, fields[chosen + 1] == "1" ? 1 : 0);
    previous = time;
    ++out->sampleCount;
  }
  if (in.failed()) return fail("read error");
  if (builder.empty()) return fail("no data rows");
  out->transitions = builder.finish();
  // Derived from the finished transitions, so it must follow finish(). The floor of 1 keeps the
  // period positive when the gcd is 0.
  out->samplePeriodNs = std::max<int64_t>(timeStepGcd(out->transitions), 1);
  out->format = "csv";
  return true;
}

}  // namespace lindec::capture
