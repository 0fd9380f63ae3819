// Reads sigrok's CSV output: the comment block, the header row, then one
// row per sample (or per change with dedup).
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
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
#include "text/ascii_case.h"

namespace lindec::capture {

namespace {

constexpr uint64_t kNsPerSecond = 1000000000;

// Decimal shift from a time unit to ns, by the header word that names it.
struct TimeUnit {
  const char* word;
  int shiftToNs;
};
constexpr TimeUnit kTimeUnits[] = {
    {"seconds", 9}, {"milliseconds", 6}, {"microseconds", 3}, {"nanoseconds", 0},
    {"s", 9},       {"ms", 6},           {"us", 3},           {"ns", 0},
};

// Nothing comes back for a word that is no unit, so open can tell a column of times from a channel
// column; case does not matter.
std::optional<int> unitShift(std::string_view word) {
  const std::string w = text::loweredAscii(word);
  for (const TimeUnit& unit : kTimeUnits)
    if (w == unit.word) return unit.shiftToNs;
  return std::nullopt;
}

// The unit sigrok counts time in: the largest whose step the sample period
// reaches (µs at 200 kHz and 1 MHz, ns at 2 MHz).
int impliedShift(uint64_t rate) {
  if (rate <= 1) return 9;
  if (rate <= 1000) return 6;
  if (rate <= 1000000) return 3;
  return 0;
}

// floor(i * 1e9 / rate), as a session places sample i.
bool sampleTime(uint64_t i, uint64_t rate, int64_t* time) {
  // The product leaves 64 bits at about 18.4 billion samples, hence the 128-bit arithmetic; the
  // quotient must then fit a signed 64-bit time.
  const unsigned __int128 t = static_cast<unsigned __int128>(i) * kNsPerSecond / rate;
  if (t > static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max())) return false;
  *time = static_cast<int64_t>(t);
  return true;
}

// The channel names of `; Channels (1/8): D2, D3`.
std::vector<std::string> commentChannels(std::string_view comment) {
  std::vector<std::string> names;
  const size_t colon = comment.find(':');
  if (colon == std::string_view::npos) return names;
  std::string_view list = comment.substr(colon + 1);
  for (;;) {
    const size_t comma = list.find(',');
    std::string_view name = trimSpace(list.substr(0, comma));
    // Empty pieces are dropped, so the names after them move up one place.
    if (!name.empty()) names.emplace_back(name);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return names;
}

// Turns the rows into samples on a grid set by the samplerate. open must come first: it reads up
// to the header and fixes the rate, the time unit and the columns. The base's loop then calls
// skipsLine, split and row on the lines, and endRows runs once the input is over. With a time
// column a row's sample index comes from its time, otherwise from the count of rows before it.
class SigrokCsvStream final : public RowStream {
 public:
  SigrokCsvStream(const std::string& path, const ReadOptions& options)
      : RowStream(path, options), options_(options) {}

  // The comments and the header; the samplerate gives the sample period.
  bool open() {
    if (!in_.open(path_, options_.progress, &error_)) return false;
    std::vector<std::string> commentNames;
    std::string_view line;
    for (;;) {
      if (!in_.next(&line)) return fail(in_.failed() ? "read error" : "missing header row");
      const std::string_view text = trimSpace(line);
      if (text.empty()) continue;
      if (text.front() != ';') break;
      const std::string_view comment = trimSpace(text.substr(1));
      if (comment.substr(0, 11) == "Samplerate:" && !parseSamplerate(comment.substr(11), &rate_)) {
        return fail("bad samplerate '" + std::string(trimSpace(comment.substr(11))) + "'");
      }
      if (comment.substr(0, 8) == "Channels") commentNames = commentChannels(comment);
    }
    // The rate is a divisor in what follows, so a rate of 0, given or missing, ends here.
    if (rate_ == 0) return fail("no '; Samplerate:' comment before the header row");

    splitCsvFields(line, &fields_);
    // A first column that names time (`Time` with label=channel, or its unit).
    const std::optional<int> headerShift = unitShift(fields_[0]);
    timeColumn_ = headerShift.has_value() || text::loweredAscii(fields_[0]) == "time";
    // A column headed just Time leaves its unit to the rate: at 1 MHz the shift is 3, so a time of
    // 5 means 5000 ns.
    shift_ = headerShift.value_or(impliedShift(rate_));
    firstLevel_ = timeColumn_ ? 1 : 0;
    for (size_t i = firstLevel_; i < fields_.size(); ++i) {
      const size_t k = i - firstLevel_;
      // Unit labels say nothing about the channel: take its name from the comment.
      if (text::loweredAscii(fields_[i]) == "logic") {
        // Names go by position: the third channel column takes the third name in the comment, or
        // its index 2 when the comment lists fewer.
        names_.push_back(k < commentNames.size() ? commentNames[k] : std::to_string(k));
      } else {
        names_.emplace_back(fields_[i]);
      }
    }
    if (names_.empty()) return fail("no channel column in the header row");
    const std::string where = path_ + ":" + std::to_string(in_.lineNumber());
    if (!chooseColumns(options_.channel, where)) return false;
    columns_ = fields_.size();
    info_.samplerateHz = rate_;
    // Rounds the period to the nearest nanosecond by halving a doubled quotient: at 1.5 MHz,
    // 2000000000 / 1500000 is 1333, and (1333 + 1) / 2 gives 667. Rates above 2 GHz would give 0
    // and are held at 1.
    info_.samplePeriodNs =
        std::max<int64_t>(1, static_cast<int64_t>((2 * kNsPerSecond / rate_ + 1) / 2));
    info_.format = "sigrok-csv";
    shareFacts();
    return true;
  }

 private:
  bool skipsLine(std::string_view line) const override {
    return trimSpace(line).empty() || trimSpace(line).front() == ';';
  }
  void split(std::string_view line) override { splitCsvFields(line, &fields_); }

  bool row() override {
    const uint64_t rows = info_.sampleCount;
    uint64_t sample = rows;
    if (timeColumn_) {
      int64_t endNs = 0;
      if (!parseDecimalShifted(fields_[0], shift_, &endNs) || endNs <= 0) {
        return fail("bad time '" + std::string(fields_[0]) + "'");
      }
      // The time marks the end of the sample: round(t * rate / 1e9) - 1.
      const unsigned __int128 ends =
          (static_cast<unsigned __int128>(endNs) * rate_ + kNsPerSecond / 2) / kNsPerSecond;
      // Adding half before the division absorbs times cut to whole nanoseconds: at 3 MHz a first
      // sample ending at 333 ns gives 0.999, which the half lifts to 1, so it is sample 0. A time
      // under half a period gives 0, where the subtraction below would wrap.
      if (ends == 0 || ends > std::numeric_limits<uint64_t>::max()) {
        return fail("time '" + std::string(fields_[0]) + "' is no sample's end");
      }
      sample = static_cast<uint64_t>(ends) - 1;
      if (rows == 0) firstSample_ = sample;
      // A repeated sample passes; only a step back is refused. On the first row previousSample_ is
      // still 0, so no start is too early.
      if (sample < previousSample_) {
        return fail("time goes backwards: " + std::string(fields_[0]) + " after the row before");
      }
      if (rows > 0 && sample > previousSample_ + 1) skips_ = true;
    }
    // Levels are checked in every channel column, also in those not chosen, so a malformed row
    // fails whichever channel was asked for.
    for (size_t i = firstLevel_; i < columns_; ++i) {
      uint8_t bit = 0;
      if (!parseLevel(fields_[i], &bit)) {
        return fail("level '" + std::string(fields_[i]) + "' in column '" +
                    names_[i - firstLevel_] + "' is not 0 or 1");
      }
    }
    int64_t time = 0;
    // Times count from the first row's sample, so a capture that starts late still begins at 0.
    // The difference cannot wrap, because sample never falls below the row before.
    if (!sampleTime(sample - firstSample_, rate_, &time)) return fail("time beyond 2^63 ns");
    sampleLanes(time, [&](size_t column) -> uint8_t {
      return fields_[column + firstLevel_] == "1" ? 1 : 0;
    });
    previousSample_ = sample;
    ++info_.sampleCount;
    return true;
  }

  bool endRows() override { return endLanes(skips_, options_); }

  const ReadOptions options_;
  uint64_t rate_ = 0;
  bool timeColumn_ = false;
  int shift_ = 0;
  size_t firstLevel_ = 0;
  uint64_t firstSample_ = 0;
  uint64_t previousSample_ = 0;
  bool skips_ = false;  // rows skip samples: a list of changes
};

}  // namespace

std::unique_ptr<TransitionStream> openSigrokCsvStream(const std::string& path,
                                                      const ReadOptions& options,
                                                      std::string* error) {
  auto stream = std::make_unique<SigrokCsvStream>(path, options);
  const bool opened = stream->open();
  return openedOrNull(std::move(stream), opened, error);
}

bool readSigrokCsv(const std::string& path, const ReadOptions& options, Capture* out,
                   std::string* error) {
  return readAll(openSigrokCsvStream(path, options, error), out, error);
}

std::unique_ptr<BuilderStream> openSigrokCsvLanes(const std::string& path,
                                                  const ReadOptions& options,
                                                  const Channels& channels, std::string* error) {
  auto stream = std::make_unique<SigrokCsvStream>(path, options);
  // The channels must be asked for before open, because open is where the lanes get their columns.
  stream->askChannels(channels);
  const bool opened = stream->open();
  return lanesOrNull(std::move(stream), opened, error);
}

}  // namespace lindec::capture
