// Reads sigrok's CSV output: the comment block, the header row, then one
// row per sample (or per change with dedup).
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "capture/change_list_end.h"
#include "capture/channel_select.h"
#include "capture/csv_exports.h"
#include "capture/csv_fields.h"
#include "capture/line_reader.h"
#include "capture/numbers.h"
#include "capture/transition_builder.h"
#include "text/ascii_case.h"

namespace lindec::capture {

namespace {

constexpr uint64_t kNsPerSecond = 1000000000;

// Decimal shift from a time unit to ns, by the header word that names it.
struct TimeUnit {
  const char* word;
  int shiftToNs;
};
// The shift is a power of ten: 6 for milliseconds, as 1 ms is 10^6 ns.
constexpr TimeUnit kTimeUnits[] = {
    {"seconds", 9}, {"milliseconds", 6}, {"microseconds", 3}, {"nanoseconds", 0},
    {"s", 9},       {"ms", 6},           {"us", 3},           {"ns", 0},
};

// Compares the whole word, ignoring ASCII case. "Time" names no unit and gives nullopt, so the
// caller tests for it separately.
std::optional<int> unitShift(std::string_view word) {
  const std::string w = text::loweredAscii(word);
  for (const TimeUnit& unit : kTimeUnits)
    if (w == unit.word) return unit.shiftToNs;
  return std::nullopt;
}

// The unit sigrok counts time in: the largest whose step the sample period
// reaches (µs at 200 kHz and 1 MHz, ns at 2 MHz).
int impliedShift(uint64_t rate) {
  // The bounds are inclusive: 1000 Hz has a step of exactly 1 ms and counts in milliseconds, while
  // 1001 Hz drops to microseconds.
  if (rate <= 1) return 9;
  if (rate <= 1000) return 6;
  if (rate <= 1000000) return 3;
  return 0;
}

// floor(i * 1e9 / rate), as a session places sample i.
bool sampleTime(uint64_t i, uint64_t rate, int64_t* time) {
  // Widened to 128 bits so that the product cannot wrap; the result is then tested before it is
  // narrowed to int64_t.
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
    // Without a further comma, substr takes the rest of the list as the last name. Empty pieces
    // are dropped, so the names after them move up one place.
    const size_t comma = list.find(',');
    std::string_view name = trimSpace(list.substr(0, comma));
    if (!name.empty()) names.emplace_back(name);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return names;
}

}  // namespace

bool readSigrokCsv(const std::string& path, const ReadOptions& options, Capture* out,
                   std::string* error) {
  *out = Capture{};
  LineReader in;
  if (!in.open(path, options.progress, error)) return false;
  // Returns false so that callers can return its result directly. The line number is at least 1,
  // even when nothing has been read yet.
  auto fail = [&](const std::string& message) {
    *error = path + ":" + std::to_string(std::max<uint64_t>(in.lineNumber(), 1)) + ": " + message;
    return false;
  };

  uint64_t rate = 0;
  std::vector<std::string> commentNames;
  std::string_view line;
  // Leaves the loop with the header row still in `line`, the first line that is neither blank nor
  // a comment; the split below depends on that.
  for (;;) {
    if (!in.next(&line)) return fail(in.failed() ? "read error" : "missing header row");
    const std::string_view text = trimSpace(line);
    if (text.empty()) continue;
    if (text.front() != ';') break;
    const std::string_view comment = trimSpace(text.substr(1));
    // The lengths 11 and 8 are those of "Samplerate:" and "Channels" and must change with them.
    // substr accepts a comment shorter than that.
    if (comment.substr(0, 11) == "Samplerate:" && !parseSamplerate(comment.substr(11), &rate)) {
      return fail("bad samplerate '" + std::string(trimSpace(comment.substr(11))) + "'");
    }
    if (comment.substr(0, 8) == "Channels") commentNames = commentChannels(comment);
  }
  // Also stops a rate of 0, which the time arithmetic below divides by.
  if (rate == 0) return fail("no '; Samplerate:' comment before the header row");

  std::vector<std::string_view> fields;
  splitCsvFields(line, &fields);
  // A first column that names time (`Time` with label=channel, or its unit).
  const std::optional<int> headerShift = unitShift(fields[0]);
  // A header of "Time" marks a time column but gives no unit, so the shift then comes from the
  // samplerate.
  const bool timeColumn = headerShift.has_value() || text::loweredAscii(fields[0]) == "time";
  const int shift = headerShift.value_or(impliedShift(rate));
  // Columns from here on are levels. `names` and `chosen` count from this column, not from the
  // start of the row, hence the offsets in the row loop.
  const size_t firstLevel = timeColumn ? 1 : 0;
  std::vector<std::string> names;
  for (size_t i = firstLevel; i < fields.size(); ++i) {
    const size_t k = i - firstLevel;
    // Unit labels say nothing about the channel: take its name from the comment.
    if (text::loweredAscii(fields[i]) == "logic") {
      names.push_back(k < commentNames.size() ? commentNames[k] : std::to_string(k));
    } else {
      names.emplace_back(fields[i]);
    }
  }
  if (names.empty()) return fail("no channel column in the header row");
  size_t chosen = 0;
  const std::string where = path + ":" + std::to_string(in.lineNumber());
  if (!selectColumn(names, options.channel, where, out, &chosen, error)) return false;
  // Saved now because `fields` is reused for the data rows, which must have as many fields as the
  // header.
  const size_t columns = fields.size();

  TransitionBuilder builder;
  uint64_t firstSample = 0;
  uint64_t previousSample = 0;
  bool skips = false;  // rows skip samples: a list of changes
  uint64_t rows = 0;
  while (in.next(&line)) {
    if (trimSpace(line).empty() || trimSpace(line).front() == ';') continue;
    splitCsvFields(line, &fields);
    if (fields.size() != columns) {
      return fail(std::to_string(fields.size()) + " fields, expected " + std::to_string(columns));
    }
    // Without a time column, the row number is the sample number.
    uint64_t sample = rows;
    if (timeColumn) {
      int64_t endNs = 0;
      // The time is that of a sample's end, so even the first sample has one above 0.
      if (!parseDecimalShifted(fields[0], shift, &endNs) || endNs <= 0) {
        return fail("bad time '" + std::string(fields[0]) + "'");
      }
      // The time marks the end of the sample: round(t * rate / 1e9) - 1.
      const unsigned __int128 ends =
          (static_cast<unsigned __int128>(endNs) * rate + kNsPerSecond / 2) / kNsPerSecond;
      // At 24 MHz, 83 ns gives (1992000000 + 500000000) / 1000000000 = 2, which is sample 1. A
      // time of 20 ns gives 0, and subtracting 1 from that would wrap.
      if (ends == 0 || ends > std::numeric_limits<uint64_t>::max()) {
        return fail("time '" + std::string(fields[0]) + "' is no sample's end");
      }
      sample = static_cast<uint64_t>(ends) - 1;
      if (rows == 0) firstSample = sample;
      // previousSample is still 0 on the first row, so that row passes wherever the file starts.
      // Two rows on the same sample pass too.
      if (sample < previousSample) {
        return fail("time goes backwards: " + std::string(fields[0]) + " after the row before");
      }
      // Sample 4 after 3 is the next one; 9 after 3 leaves a gap. A late first row is no gap,
      // since times count from it.
      if (rows > 0 && sample > previousSample + 1) skips = true;
    }
    uint8_t level = 0;
    // Checks the levels of the other channels as well, so a damaged row fails whichever channel
    // was chosen.
    for (size_t i = firstLevel; i < columns; ++i) {
      uint8_t bit = 0;
      if (!parseLevel(fields[i], &bit)) {
        return fail("level '" + std::string(fields[i]) + "' in column '" + names[i - firstLevel] +
                    "' is not 0 or 1");
      }
      if (i == chosen + firstLevel) level = bit;
    }
    int64_t time = 0;
    // Counts from the first row: a file that starts at sample 100 has that sample at time 0.
    // Without a time column firstSample stays 0.
    if (!sampleTime(sample - firstSample, rate, &time)) return fail("time beyond 2^63 ns");
    builder.sample(time, level);
    previousSample = sample;
    ++rows;
  }
  if (in.failed()) return fail("read error");
  if (builder.empty()) return fail("no data rows");
  // Must run before finish() takes the transitions. A file with a row for each sample shows its
  // own end and does not need this step.
  if (skips && !endChangeList(&builder, options, path, out, error)) return false;
  out->transitions = builder.finish();
  out->samplerateHz = rate;
  // Rounds 1e9 / rate to the nearest ns: at 24 MHz, 2e9 / rate is 83 and (83 + 1) / 2 is 42. Above
  // 2 GHz the quotient is 0, and max keeps the period at 1.
  out->samplePeriodNs =
      std::max<int64_t>(1, static_cast<int64_t>((2 * kNsPerSecond / rate + 1) / 2));
  out->sampleCount = rows;
  out->format = "sigrok-csv";
  return true;
}

}  // namespace lindec::capture
