// Reads a change export (`Time [s],Channel 0,…`) line by line.
#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include "capture/builder_stream.h"
#include "capture/change_list_end.h"
#include "capture/channel_select.h"
#include "capture/csv_exports.h"
#include "capture/csv_fields.h"
#include "capture/line_reader.h"
#include "capture/numbers.h"

namespace lindec::capture {

namespace {

class ChangeExportStream final : public BuilderStream {
 public:
  ChangeExportStream(const std::string& path, const ReadOptions& options)
      : BuilderStream(options.blockTransitions), path_(path), options_(options) {}

  // The header, then the rows that settle the sample period.
  bool open() {
    if (!in_.open(path_, options_.progress, &error_)) return false;
    std::string_view line;
    do {
      if (!in_.next(&line)) return fail(in_.failed() ? "read error" : "missing header row");
    } while (trimSpace(line).empty());
    if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);

    splitCsvFields(line, &fields_);
    names_.assign(fields_.begin() + 1, fields_.end());
    if (names_.empty()) return fail("no channel column after '" + std::string(fields_[0]) + "'");
    const std::string where = path_ + ":" + std::to_string(in_.lineNumber());
    if (!selectColumn(names_, options_.channel, where, &info_, &chosen_, &error_)) return false;
    columns_ = fields_.size();
    info_.format = "export-csv";
    if (!readAhead(kPeriodLookahead)) return false;
    info_.samplePeriodNs = std::max<int64_t>(step_, 1);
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
      if (trimSpace(line).empty()) continue;
      if (!row(line)) return false;
    }
    return true;
  }

  bool row(std::string_view line) {
    splitCsvFields(line, &fields_);
    if (fields_.size() != columns_) {
      return fail(std::to_string(fields_.size()) + " fields, expected " + std::to_string(columns_));
    }
    int64_t time = 0;
    if (!parseDecimalShifted(fields_[0], 9, &time)) {
      return fail("bad time '" + std::string(fields_[0]) + "' (seconds expected)");
    }
    if (builder_.empty()) first_ = time;
    time -= first_;
    if (time < previous_) {
      return fail("time goes backwards: " + std::string(fields_[0]) + " after the row before");
    }
    step_ = std::gcd(step_, time - previous_);
    uint8_t level = 0;
    for (size_t i = 1; i < columns_; ++i) {
      uint8_t bit = 0;
      if (!parseLevel(fields_[i], &bit)) {
        return fail("level '" + std::string(fields_[i]) + "' in column '" + names_[i - 1] +
                    "' is not 0 or 1");
      }
      if (i == chosen_ + 1) level = bit;
    }
    builder_.sample(time, level);
    previous_ = time;
    ++info_.sampleCount;
    return true;
  }

  bool complete() override {
    if (in_.failed()) return fail("read error");
    if (builder_.empty()) return fail("no data rows");
    return endChangeList(&builder_, options_, path_, &info_, &error_);
  }

  const std::string path_;
  const ReadOptions options_;
  LineReader in_;
  std::vector<std::string_view> fields_;
  std::vector<std::string> names_;
  size_t chosen_ = 0;
  size_t columns_ = 0;
  int64_t first_ = 0;
  int64_t previous_ = 0;
  int64_t step_ = 0;  // gcd of the steps between rows: every channel's changes count
};

}  // namespace

std::unique_ptr<TransitionStream> openChangeExportStream(const std::string& path,
                                                         const ReadOptions& options,
                                                         std::string* error) {
  auto stream = std::make_unique<ChangeExportStream>(path, options);
  if (!stream->open()) {
    *error = stream->error();
    return nullptr;
  }
  return stream;
}

bool readChangeExportCsv(const std::string& path, const ReadOptions& options, Capture* out,
                         std::string* error) {
  return readAll(openChangeExportStream(path, options, error), out, error);
}

}  // namespace lindec::capture
