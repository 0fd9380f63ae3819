// Reads a change export (`Time [s],Channel 0,…`) line by line.
#include <algorithm>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "capture/change_list_end.h"
#include "capture/channel_select.h"
#include "capture/csv_exports.h"
#include "capture/csv_fields.h"
#include "capture/lane_readers.h"
#include "capture/line_reader.h"
#include "capture/numbers.h"
#include "capture/row_stream.h"

namespace lindec::capture {

namespace {

// Times are moved so that the first row is 0, and the sample period is worked out from the spacing
// of the rows, as the file states none.
class ChangeExportStream final : public RowStream {
 public:
  ChangeExportStream(const std::string& path, const ReadOptions& options)
      : RowStream(path, options), options_(options) {}

  // The header, then the rows that settle the sample period.
  bool open() {
    if (!in_.open(path_, options_.progress, &error_)) return false;
    std::string_view line;
    // Only blank lines are passed over; a line starting with `#` or `;` would be taken as the
    // header.
    do {
      if (!in_.next(&line)) return fail(in_.failed() ? "read error" : "missing header row");
    } while (trimSpace(line).empty());
    // A UTF-8 byte order mark would stay stuck to the first field and keep the quotes around it
    // from being removed.
    if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);

    splitCsvFields(line, &fields_);
    // The time column's name is not checked, only that at least one column follows it.
    names_.assign(fields_.begin() + 1, fields_.end());
    if (names_.empty()) return fail("no channel column after '" + std::string(fields_[0]) + "'");
    const std::string where = path_ + ":" + std::to_string(in_.lineNumber());
    if (!chooseColumns(options_.channel, where)) return false;
    columns_ = fields_.size();
    info_.format = "export-csv";
    if (!readAhead(kPeriodLookahead)) return false;
    // row() gathers step_, so this must come after readAhead. With a single row, or rows all at
    // one time, step_ is still 0 and the period becomes 1 ns.
    info_.samplePeriodNs = std::max<int64_t>(step_, 1);
    shareFacts();
    return true;
  }

 private:
  bool skipsLine(std::string_view line) const override { return trimSpace(line).empty(); }
  void split(std::string_view line) override { splitCsvFields(line, &fields_); }

  bool row() override {
    int64_t time = 0;
    if (!parseDecimalShifted(fields_[0], 9, &time)) {
      return fail("bad time '" + std::string(fields_[0]) + "' (seconds expected)");
    }
    // With rows at 12.5 s and 12.500104 s, first_ is 12500000000 and the times become 0 and
    // 104000.
    if (builder_.empty()) first_ = time;
    time -= first_;
    // The first row is 0 by now, equal to the initial previous_, so it needs no exemption.
    if (time < previous_) {
      return fail("time goes backwards: " + std::string(fields_[0]) + " after the row before");
    }
    // gcd(0, x) is x, so the first real step is taken whole and a repeated time changes nothing.
    // Rows at 0, 104000 and 260000 ns have steps of 104000 and 156000, which gives 52000.
    step_ = std::gcd(step_, time - previous_);
    for (size_t i = 1; i < columns_; ++i) {
      uint8_t bit = 0;
      if (!parseLevel(fields_[i], &bit)) {
        return fail("level '" + std::string(fields_[i]) + "' in column '" + names_[i - 1] +
                    "' is not 0 or 1");
      }
    }
    sampleLanes(time, [&](size_t column) -> uint8_t { return fields_[column + 1] == "1" ? 1 : 0; });
    previous_ = time;
    ++info_.sampleCount;
    return true;
  }

  bool endRows() override { return endLanes(true, options_); }

  // A copy, because endRows() needs the options after the caller's reference may be gone.
  const ReadOptions options_;
  int64_t first_ = 0;
  // Already relative to first_, unlike the times in the file.
  int64_t previous_ = 0;
  int64_t step_ = 0;  // gcd of the steps between rows: every channel's changes count
};

}  // namespace

std::unique_ptr<TransitionStream> openChangeExportStream(const std::string& path,
                                                         const ReadOptions& options,
                                                         std::string* error) {
  auto stream = std::make_unique<ChangeExportStream>(path, options);
  const bool opened = stream->open();
  return openedOrNull(std::move(stream), opened, error);
}

bool readChangeExportCsv(const std::string& path, const ReadOptions& options, Capture* out,
                         std::string* error) {
  return readAll(openChangeExportStream(path, options, error), out, error);
}

std::unique_ptr<BuilderStream> openChangeExportLanes(const std::string& path,
                                                     const ReadOptions& options,
                                                     const Channels& channels, std::string* error) {
  auto stream = std::make_unique<ChangeExportStream>(path, options);
  stream->askChannels(channels);
  // Kept apart from the call below: the order in which arguments are evaluated is not fixed, so
  // std::move(stream) could empty the pointer before open() ran on it.
  const bool opened = stream->open();
  return lanesOrNull(std::move(stream), opened, error);
}

}  // namespace lindec::capture
