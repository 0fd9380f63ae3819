// Writes a sigrok session. Each chunk entry is a libzip source that renders
// its samples from the transitions as libzip asks for them, so the dense
// samples exist only one read buffer at a time.
#include <zip.h>

#include <algorithm>
#include <cstring>

#include "capture/sigrok.h"
#include "capture/sr_archive.h"
#include "capture/sr_metadata.h"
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
  uint64_t start(size_t k) const {
    const int64_t t = transitions_[k].time;
    if (k == 0 || t <= 0) return 0;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(t) * rate_;
    return static_cast<uint64_t>((scaled + 999999999u) / 1000000000u);
  }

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

bool addEntry(zip_t* zip, const std::string& path, const std::string& name, zip_source_t* source,
              std::string* error) {
  const zip_int64_t index = source ? zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE) : -1;
  // The fastest deflate level: on LIN-like samples it writes about ten times
  // faster than the default, for a file 2.5 times larger that is still some
  // sixty times smaller than the samples.
  if (index < 0 ||
      zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1) != 0) {
    *error = path + ": " + name + ": cannot add: " + zip_strerror(zip);
    if (source && index < 0) zip_source_free(source);
    return false;
  }
  return true;
}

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
  // Every sample whose time as the reader gives it, floor(i * 1e9 / rate),
  // is not after the last transition: i * 1e9 / rate < last + 1.
  const uint64_t samples = static_cast<uint64_t>(
      (static_cast<unsigned __int128>(transitions.back().time + 1) * samplerateHz + 999999999u) /
      1000000000u);

  int code = 0;
  Archive zip(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!zip) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    *error = path + ": cannot create: " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  SessionLayout layout;
  layout.samplerateHz = samplerateHz;
  layout.unitsize = 1;
  layout.probes.push_back({1, options.probeName});
  // libzip reads buffer sources only at zip_close, so the text must live on.
  static constexpr char kVersion[] = "2";
  const std::string metadata = formatSessionMetadata(layout);
  if (!addEntry(zip.get(), path, "version",
                zip_source_buffer(zip.get(), kVersion, sizeof kVersion - 1, 0), error) ||
      !addEntry(zip.get(), path, "metadata",
                zip_source_buffer(zip.get(), metadata.data(), metadata.size(), 0), error)) {
    return false;
  }
  uint64_t chunk = 1;
  for (uint64_t begin = 0; begin < samples; begin += options.chunkBytes, ++chunk) {
    const uint64_t end = std::min(samples, begin + options.chunkBytes);
    auto* state = new ChunkSource(transitions, samplerateHz, begin, end);
    zip_source_t* source = zip_source_function(zip.get(), &ChunkSource::callback, state);
    if (!source) delete state;
    if (!addEntry(zip.get(), path, layout.capturefile + "-" + std::to_string(chunk), source,
                  error)) {
      return false;
    }
  }
  if (zip_close(zip.get()) != 0) {
    *error = path + ": cannot write: " + zip_strerror(zip.get());
    return false;
  }
  zip.release();  // zip_close freed it
  return true;
}

bool writeSigrok(const std::string& path, const std::vector<host::Transition>& transitions,
                 uint64_t samplerateHz, std::string* error) {
  return writeSigrok(path, transitions, samplerateHz, SigrokWriteOptions{}, error);
}

}  // namespace lindec::capture
