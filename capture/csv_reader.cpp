// Reads a CSV file of transitions line by line.
#include <algorithm>
#include <charconv>
#include <memory>

#include "capture/builder_stream.h"
#include "capture/channel_select.h"
#include "capture/csv.h"
#include "capture/line_reader.h"
#include "capture/numbers.h"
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
  if (digit >= text.size() || text[digit] < '0' || text[digit] > '9') return false;
  if (plus) text.remove_prefix(1);
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  *value = v;
  return true;
}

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

class CsvStream final : public BuilderStream {
 public:
  CsvStream(const std::string& path, const ReadOptions& options)
      : BuilderStream(options.blockTransitions), path_(path) {}

  // The header, then the transitions that settle the sample period.
  bool open(const ReadOptions& options) {
    if (!in_.open(path_, options.progress, &error_)) return false;
    std::string_view line;
    bool haveHeader = false;
    while (!haveHeader && in_.next(&line))
      haveHeader = !skippable(line);
    if (!haveHeader) return fail(in_.failed() ? "read error" : "missing header row");

    split(line, &fields_);
    const std::string timeColumn = text::loweredAscii(fields_[0]);
    if (timeColumn != "time" && timeColumn != "time_ns") {
      return fail("missing header row: the first column must be 'time' or 'time_ns', not '" +
                  std::string(fields_[0]) + "'");
    }
    nanoseconds_ = timeColumn == "time_ns";
    names_.assign(fields_.begin() + 1, fields_.end());
    if (names_.empty()) return fail("no level column after '" + std::string(fields_[0]) + "'");
    const std::string where = path_ + ":" + std::to_string(in_.lineNumber());
    if (!selectColumn(names_, options.channel, where, &info_, &chosen_, &error_)) return false;
    columns_ = fields_.size();
    info_.format = "csv";
    if (!readAhead(kPeriodLookahead)) return false;
    info_.samplePeriodNs = std::max<int64_t>(builder_.settledStepGcd(), 1);
    return true;
  }

 private:
  bool fail(const std::string& message) {
    error_ = path_ + ":" + std::to_string(std::max<uint64_t>(in_.lineNumber(), 1)) + ": " + message;
    return false;
  }

  bool readOn(size_t entries) override {
    std::string_view line;
    while (builder_.held() < entries) {
      if (!in_.next(&line)) {
        inputEnded_ = true;
        return true;
      }
      if (skippable(line)) continue;
      if (!row(line)) return false;
    }
    return true;
  }

  bool row(std::string_view line) {
    split(line, &fields_);
    if (fields_.size() != columns_) {
      return fail(std::to_string(fields_.size()) + " fields, expected " + std::to_string(columns_));
    }
    int64_t time = 0;
    const bool timeOk = nanoseconds_ ? parseNanoseconds(fields_[0], &time)
                                     : parseDecimalShifted(fields_[0], 9, &time);
    if (!timeOk) return fail("bad time '" + std::string(fields_[0]) + "'");
    if (!builder_.empty() && time < previous_) {
      return fail("time goes backwards: " + std::string(fields_[0]) + " after the row before");
    }
    for (size_t i = 1; i < columns_; ++i) {
      if (fields_[i] != "0" && fields_[i] != "1") {
        return fail("level '" + std::string(fields_[i]) + "' in column '" + names_[i - 1] +
                    "' is not 0 or 1");
      }
    }
    builder_.sample(time, fields_[chosen_ + 1] == "1" ? 1 : 0);
    previous_ = time;
    ++info_.sampleCount;
    return true;
  }

  bool complete() override {
    if (in_.failed()) return fail("read error");
    if (builder_.empty()) return fail("no data rows");
    return true;
  }

  const std::string path_;
  LineReader in_;
  std::vector<std::string_view> fields_;
  std::vector<std::string> names_;
  size_t chosen_ = 0;
  size_t columns_ = 0;
  bool nanoseconds_ = false;
  int64_t previous_ = 0;
};

}  // namespace

std::unique_ptr<TransitionStream> openCsvStream(const std::string& path, const ReadOptions& options,
                                                std::string* error) {
  auto stream = std::make_unique<CsvStream>(path, options);
  if (!stream->open(options)) {
    *error = stream->error();
    return nullptr;
  }
  return stream;
}

bool readCsv(const std::string& path, const ReadOptions& options, Capture* out,
             std::string* error) {
  return readAll(openCsvStream(path, options, error), out, error);
}

}  // namespace lindec::capture
