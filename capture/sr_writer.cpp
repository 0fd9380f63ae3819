// Writes a sigrok session. Each chunk entry is a libzip source that renders
// its samples from the transitions as libzip asks for them, so the dense
// samples exist only one read buffer at a time.
#include <zip.h>

#include <algorithm>
#include <cstring>

#include "capture/sigrok.h"
#include "capture/sr_archive.h"
#include "capture/sr_metadata.h"
#include "capture/sr_session_writer.h"
#include "capture/transition_checks.h"
#include "capture/zip_generated_source.h"

namespace lindec::capture {

namespace {

// Renders samples [begin, end) of the session.
class ChunkSource final : public ZipGeneratedSource<ChunkSource> {
 public:
  ChunkSource(const std::vector<host::Transition>& transitions, uint64_t rate, uint64_t begin,
              uint64_t end)
      : transitions_(transitions), rate_(rate), begin_(begin), end_(end) {}

 private:
  friend class ZipGeneratedSource<ChunkSource>;

  // The first sample at or after transition k's time: ceil(t * rate / 1e9).
  // Transition 0 is in force from sample 0 on.
  uint64_t start(size_t k) const { return k == 0 ? 0 : firstSampleAt(transitions_[k].time, rate_); }

  void open() {
    pos_ = begin_;
    // The last transition that starts at or before begin_.
    size_t lo = 0, hi = transitions_.size();
    while (hi - lo > 1) {
      const size_t mid = lo + (hi - lo) / 2;
      if (start(mid) <= begin_)
        lo = mid;
      else
        hi = mid;
    }
    k_ = lo;
  }
  uint64_t size() const { return end_ - begin_; }

  zip_int64_t read(uint8_t* data, zip_uint64_t len) {
    const uint64_t stop = std::min<uint64_t>(end_, pos_ + len);
    uint8_t* p = data;
    while (pos_ < stop) {
      const bool last = k_ + 1 == transitions_.size();
      const uint64_t next = last ? stop : std::min(stop, start(k_ + 1));
      std::memset(p, transitions_[k_].level ? 1 : 0, next - pos_);
      p += next - pos_;
      pos_ = next;
      // Transitions closer together than a sample never come into force.
      while (k_ + 1 < transitions_.size() && start(k_ + 1) <= pos_)
        ++k_;
    }
    return p - data;
  }

  const std::vector<host::Transition>& transitions_;
  const uint64_t rate_;
  const uint64_t begin_;
  const uint64_t end_;
  uint64_t pos_ = 0;
  size_t k_ = 0;  // the transition in force at pos_
};

}  // namespace

bool writeSigrok(const std::string& path, const std::vector<host::Transition>& transitions,
                 uint64_t samplerateHz, const SigrokWriteOptions& options, std::string* error) {
  if (!checkWritable(path, transitions, error) || !checkName(path, options.probeName, error)) {
    return false;
  }
  if (samplerateHz == 0 || options.chunkBytes == 0) {
    *error = path + ": samplerate and chunk size must be positive";
    return false;
  }
  if (transitions.back().time < 0) {
    *error = path + ": the capture ends before time 0";
    return false;
  }
  SessionLayout layout;
  layout.samplerateHz = samplerateHz;
  layout.unitsize = 1;
  layout.probes.push_back({1, options.probeName});
  const auto makeSource = [&](zip_t* zip, uint64_t begin, uint64_t end) {
    auto* state = new ChunkSource(transitions, samplerateHz, begin, end);
    zip_source_t* source = zip_source_function(zip, &ChunkSource::callback, state);
    if (!source) delete state;
    return source;
  };
  return writeSession(path, layout, samplesUpTo(transitions.back().time, samplerateHz),
                      options.chunkBytes, makeSource, error);
}

bool writeSigrok(const std::string& path, const std::vector<host::Transition>& transitions,
                 uint64_t samplerateHz, std::string* error) {
  return writeSigrok(path, transitions, samplerateHz, SigrokWriteOptions{}, error);
}

}  // namespace lindec::capture
