// Writes several lines as the probes of one sigrok session: bit k of each
// sample is line k, rendered chunk by chunk as libzip reads it.
#include <zip.h>

#include <algorithm>
#include <cstring>

#include "capture/bus_lines.h"
#include "capture/sr_metadata.h"
#include "capture/sr_session_writer.h"
#include "capture/zip_generated_source.h"

namespace lindec::capture {

namespace {

constexpr size_t kMaxLines = 64;

// Renders samples [begin, end) of the session, every line into its bit.
class LinesSource final : public ZipGeneratedSource<LinesSource> {
 public:
  LinesSource(const std::vector<NamedLine>& lines, uint64_t rate, unsigned unit, uint64_t begin,
              uint64_t end)
      : lines_(lines), rate_(rate), unit_(unit), begin_(begin), end_(end), at_(lines.size()) {}

 private:
  friend class ZipGeneratedSource<LinesSource>;

  // Where entry j of line k comes into force; its first from sample 0 on.
  uint64_t start(size_t k, size_t j) const {
    return j == 0 ? 0 : firstSampleAt(lines_[k].transitions[j].time, rate_);
  }

  void open() {
    byte_ = begin_ * unit_;
    for (size_t k = 0; k < lines_.size(); ++k)
      at_[k] = inForceAt(k, begin_);
  }
  uint64_t size() const { return (end_ - begin_) * unit_; }

  // The last entry of line k that comes into force at or before `sample`.
  size_t inForceAt(size_t k, uint64_t sample) const {
    size_t lo = 0, hi = lines_[k].transitions.size();
    while (hi - lo > 1) {
      const size_t mid = lo + (hi - lo) / 2;
      if (start(k, mid) <= sample)
        lo = mid;
      else
        hi = mid;
    }
    return lo;
  }

  // Whole samples only: libzip asks for buffers far larger than a sample.
  zip_int64_t read(uint8_t* data, zip_uint64_t len) {
    const uint64_t from = byte_ / unit_;
    const uint64_t stop = std::min<uint64_t>(end_, from + len / unit_);
    std::memset(data, 0, (stop - from) * unit_);
    for (size_t k = 0; k < lines_.size(); ++k) {
      const std::vector<host::Transition>& line = lines_[k].transitions;
      const uint8_t mask = static_cast<uint8_t>(1u << (k % 8));
      uint8_t* const bytes = data + k / 8;
      size_t& j = at_[k];
      for (uint64_t pos = from; pos < stop;) {
        const bool last = j + 1 == line.size();
        const uint64_t next = last ? stop : std::min(stop, start(k, j + 1));
        if (line[j].level) {
          for (uint64_t s = pos; s < next; ++s)
            bytes[(s - from) * unit_] |= mask;
        }
        pos = next;
        // Entries closer together than a sample never come into force.
        while (j + 1 < line.size() && start(k, j + 1) <= pos)
          ++j;
      }
    }
    byte_ = stop * unit_;
    return static_cast<zip_int64_t>((stop - from) * unit_);
  }

  const std::vector<NamedLine>& lines_;
  const uint64_t rate_;
  const unsigned unit_;
  const uint64_t begin_;
  const uint64_t end_;
  uint64_t byte_ = 0;       // the next byte of the session to render
  std::vector<size_t> at_;  // the entry of each line in force at byte_
};

}  // namespace

bool writeSigrokLines(const std::string& path, const std::vector<NamedLine>& lines,
                      uint64_t samplerateHz, uint64_t chunkBytes, std::string* error) {
  int64_t start = 0;
  int64_t end = 0;
  if (!checkLines(path, lines, &start, &end, error)) return false;
  if (lines.size() > kMaxLines) {
    *error = path + ": " + std::to_string(lines.size()) + " lines; a session holds up to " +
             std::to_string(kMaxLines);
    return false;
  }
  if (samplerateHz == 0 || chunkBytes == 0) {
    *error = path + ": samplerate and chunk size must be positive";
    return false;
  }
  if (end < 0) {
    *error = path + ": the capture ends before time 0";
    return false;
  }
  SessionLayout layout;
  layout.samplerateHz = samplerateHz;
  layout.unitsize = static_cast<unsigned>((lines.size() + 7) / 8);
  for (size_t k = 0; k < lines.size(); ++k)
    layout.probes.push_back({static_cast<unsigned>(k + 1), lines[k].name});
  // A chunk holds whole samples, about chunkBytes of them.
  const uint64_t chunkSamples = std::max<uint64_t>(1, chunkBytes / layout.unitsize);
  const auto makeSource = [&](zip_t* zip, uint64_t begin, uint64_t stop) {
    auto* state = new LinesSource(lines, samplerateHz, layout.unitsize, begin, stop);
    zip_source_t* source = zip_source_function(zip, &LinesSource::callback, state);
    if (!source) delete state;
    return source;
  };
  return writeSession(path, layout, samplesUpTo(end, samplerateHz), chunkSamples, makeSource,
                      error);
}

}  // namespace lindec::capture
