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

namespace lindec::capture {

namespace {

// Renders samples [begin, end) of the session.
class ChunkSource {
 public:
  ChunkSource(const std::vector<host::Transition>& transitions, uint64_t rate, uint64_t begin,
              uint64_t end)
      : transitions_(transitions), rate_(rate), begin_(begin), end_(end) {
    zip_error_init(&error_);
  }
  ~ChunkSource() { zip_error_fini(&error_); }

  static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<ChunkSource*>(self)->handle(data, len, cmd);
  }

 private:
  // The first sample at or after transition k's time: ceil(t * rate / 1e9).
  // Transition 0 is in force from sample 0 on.
  uint64_t start(size_t k) const { return k == 0 ? 0 : firstSampleAt(transitions_[k].time, rate_); }

  zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN: {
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
        return 0;
      }
      case ZIP_SOURCE_READ:
        return read(static_cast<uint8_t*>(data), len);
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
        if (!st) return -1;
        zip_stat_init(st);
        st->size = end_ - begin_;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, len);
      case ZIP_SOURCE_FREE:
        delete this;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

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
  zip_error_t error_;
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
