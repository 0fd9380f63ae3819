/*
 * Extends the level of the last row to an end time, either the one given in the options, which
 * must not lie before that row, or one second past it. Only the assumed end is reported in the
 * note.
 */
#include "capture/change_list_end.h"

#include <limits>

#include "capture/numbers.h"

namespace lindec::capture {

namespace {
constexpr int64_t kAssumedTailNs = 1000000000;

// Pads the fraction to nine digits: 1000104000 ns gives "1." and "104000", joined as
// "1.000104000".
std::string seconds(int64_t ns) {
  std::string s = std::to_string(ns / 1000000000) + ".";
  std::string fraction = std::to_string(ns % 1000000000);
  return s + std::string(9 - fraction.size(), '0') + fraction;
}
}  // namespace

bool endChangeList(TransitionBuilder* builder, const ReadOptions& options, const std::string& path,
                   CaptureInfo* out, std::string* error) {
  const int64_t last = builder->lastTime();
  if (options.endTimeNs >= 0) {
    if (options.endTimeNs < last) {
      *error = path + ": --end-time " + seconds(options.endTimeNs) +
               " s lies before the last row, at " + seconds(last) + " s";
      return false;
    }
    builder->extendTo(options.endTimeNs);
    return true;
  }
  // Stops at the largest int64_t instead of adding past it, since signed overflow is undefined.
  const int64_t end = last <= std::numeric_limits<int64_t>::max() - kAssumedTailNs
                          ? last + kAssumedTailNs
                          : std::numeric_limits<int64_t>::max();
  builder->extendTo(end);
  out->note = path +
              " lists changes only: the capture is taken to end 1 s after its last row, at " +
              seconds(end) + " s (--end-time SECONDS sets the end)";
  return true;
}

}  // namespace lindec::capture
