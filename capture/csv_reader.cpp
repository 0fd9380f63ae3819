// Reads a CSV file of transitions line by line.
#include <algorithm>
#include <charconv>
#include <memory>

#include "capture/channel_select.h"
#include "capture/csv.h"
#include "capture/lane_readers.h"
#include "capture/line_reader.h"
#include "capture/numbers.h"
#include "capture/row_stream.h"
#include "text/ascii_case.h"

namespace lindec::capture {

namespace {

// A field without the spaces and double quotes around it.
std::string_view clean(std::string_view field) {
  field = trimSpace(field);
  // The size test keeps a lone `"` from counting as both its own opening and closing quote.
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
  // A digit must follow the sign at once. Without this test `+-5` would pass: the plus is removed
  // below and from_chars accepts `-5`. Empty text and a bare sign fail here too.
  if (digit >= text.size() || text[digit] < '0' || text[digit] > '9') return false;
  if (plus) text.remove_prefix(1);
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops quietly at the first character that is no digit, so `12x` is refused by the
  // end test and a value beyond int64_t by ec.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  *value = v;
  return true;
}

// A line with n commas gives n + 1 fields, so even an empty one has fields[0]. The fields are
// views into `line` and last only as long as its bytes. A comma inside quotes still splits.
void splitFields(std::string_view line, std::vector<std::string_view>* fields) {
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

// open() fixes the time unit, the names and the column count from the header; row() relies on all
// three, so no row may be read before the header.
class CsvStream final : public RowStream {
 public:
  CsvStream(const std::string& path, const ReadOptions& options) : RowStream(path, options) {}

  // The header, then the transitions that settle the sample period.
  bool open(const ReadOptions& options) {
    if (!in_.open(path_, options.progress, &error_)) return false;
    std::string_view line;
    bool haveHeader = false;
    // haveHeader is tested before next() is called, so the loop ends with the header still in
    // `line` and the first row unread.
    while (!haveHeader && in_.next(&line))
      haveHeader = !skippable(line);
    if (!haveHeader) return fail(in_.failed() ? "read error" : "missing header row");

    splitFields(line, &fields_);
    const std::string timeColumn = text::loweredAscii(fields_[0]);
    if (timeColumn != "time" && timeColumn != "time_ns") {
      return fail("missing header row: the first column must be 'time' or 'time_ns', not '" +
                  std::string(fields_[0]) + "'");
    }
    // The header's first name picks the unit: 104000 ns is written 0.000104 under `time` and
    // 104000 under `time_ns`.
    nanoseconds_ = timeColumn == "time_ns";
    // split() refills fields_ for a row, so the names and the column count are taken before any
    // row is read ahead.
    names_.assign(fields_.begin() + 1, fields_.end());
    if (names_.empty()) return fail("no level column after '" + std::string(fields_[0]) + "'");
    const std::string where = path_ + ":" + std::to_string(in_.lineNumber());
    if (!chooseColumns(options.channel, where)) return false;
    // The time column is counted: `time,D0,D1` gives 3, and row() checks fields 1 and 2 as levels.
    columns_ = fields_.size();
    info_.format = "csv";
    if (!readAhead(kPeriodLookahead)) return false;
    shareFacts();
    settleLanePeriods();
    return true;
  }

 private:
  bool skipsLine(std::string_view line) const override { return skippable(line); }
  void split(std::string_view line) override { splitFields(line, &fields_); }

  bool row() override {
    int64_t time = 0;
    const bool timeOk = nanoseconds_ ? parseNanoseconds(fields_[0], &time)
                                     : parseDecimalShifted(fields_[0], 9, &time);
    if (!timeOk) return fail("bad time '" + std::string(fields_[0]) + "'");
    // previous_ starts at 0, so the first row is exempt and may have a negative time. Equal times
    // pass.
    if (!builder_.empty() && time < previous_) {
      return fail("time goes backwards: " + std::string(fields_[0]) + " after the row before");
    }
    // Every level column is checked, chosen or not, and before sampleLanes, so a bad row adds
    // nothing to any lane.
    for (size_t i = 1; i < columns_; ++i) {
      if (fields_[i] != "0" && fields_[i] != "1") {
        return fail("level '" + std::string(fields_[i]) + "' in column '" + names_[i - 1] +
                    "' is not 0 or 1");
      }
    }
    // `column` counts from the first level column, so column 0 is fields_[1].
    sampleLanes(time, [&](size_t column) -> uint8_t { return fields_[column + 1] == "1" ? 1 : 0; });
    previous_ = time;
    ++info_.sampleCount;
    return true;
  }

  bool endRows() override { return endLanes(false, {}); }

  bool nanoseconds_ = false;
  int64_t previous_ = 0;
};

}  // namespace

std::unique_ptr<TransitionStream> openCsvStream(const std::string& path, const ReadOptions& options,
                                                std::string* error) {
  auto stream = std::make_unique<CsvStream>(path, options);
  const bool opened = stream->open(options);
  return openedOrNull(std::move(stream), opened, error);
}

bool readCsv(const std::string& path, const ReadOptions& options, Capture* out,
             std::string* error) {
  return readAll(openCsvStream(path, options, error), out, error);
}

std::unique_ptr<BuilderStream> openCsvLanes(const std::string& path, const ReadOptions& options,
                                            const Channels& channels, std::string* error) {
  auto stream = std::make_unique<CsvStream>(path, options);
  // open() chooses the columns, so the channels asked must be set before it.
  stream->askChannels(channels);
  const bool opened = stream->open(options);
  return lanesOrNull(std::move(stream), opened, error);
}

}  // namespace lindec::capture
