// Streams raw sample words through one buffer and scans them for changes of
// one bit, or of several in the same pass, like a sigrok session's chunks.
#include "capture/raw_samples.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "capture/bit_scanner.h"
#include "capture/builder_stream.h"
#include "capture/channel_streams.h"
#include "capture/lane_readers.h"
#include "capture/live_input.h"
#include "capture/numbers.h"

namespace lindec::capture {

namespace {

// How long a read waits on a quiet pipe before it asks whether to stop.
constexpr int kStopPollMs = 100;

// Cut down at allocation to a whole number of samples: with unitsize 3, 1048576 becomes 349525 * 3
// = 1048575 bytes, so a full buffer ends on a sample boundary.
constexpr size_t kBlockBytes = size_t{1} << 20;
constexpr unsigned kMaxUnitsize = 8;

// floor(i * 1e9 / rate): exact at any length, so times never drift.
unsigned __int128 sampleTimeWide(uint64_t i, uint64_t rate) {
  // The cast widens before the multiplication. In 64 bits, i * 1e9 would wrap at about 18.4
  // billion samples, under 13 minutes at 24 MHz. The rate must not be 0.
  return static_cast<unsigned __int128>(i) * 1000000000u / rate;
}

bool chooseBit(const std::string& request, unsigned unitsize, const std::string& name,
               unsigned* bit, std::string* error) {
  uint64_t n = 0;
  if (request.empty()) {
    *bit = 0;
    return true;
  }
  // The bound is exclusive: unitsize 2 accepts 0 to 15 and rejects 16.
  if (!parseUnsigned(request, &n) || n >= unitsize * 8u) {
    *error = name + ": a raw stream of unitsize " + std::to_string(unitsize) +
             " has channels 0 to " + std::to_string(unitsize * 8 - 1) + " (bit numbers), not '" +
             request + "'";
    return false;
  }
  *bit = static_cast<unsigned>(n);
  return true;
}

class RawSampleStream final : public BuilderStream {
 public:
  RawSampleStream(std::FILE* file, bool owned, const std::string& name,
                  const RawStreamLayout& layout, const ReadOptions& options)
      : BuilderStream(options.blockTransitions, options.live),
        file_(file),
        owned_(owned),
        name_(name),
        layout_(layout),
        progress_(options.progress),
        stop_(options.stop) {}
  ~RawSampleStream() override {
    if (owned_) std::fclose(file_);
  }

  bool open(const ReadOptions& options) {
    if (layout_.samplerateHz == 0) {
      error_ = name_ + ": a raw sample stream needs its samplerate (--samplerate HZ)";
      return false;
    }
    if (layout_.unitsize < 1 || layout_.unitsize > kMaxUnitsize) {
      error_ = name_ + ": unitsize " + std::to_string(layout_.unitsize) + " is not 1 to 8 bytes";
      return false;
    }
    if (!chooseBits(options.channel)) return false;
    buffer_.resize(kBlockBytes / layout_.unitsize * layout_.unitsize);
    if (live_ && fileno(file_) >= 0) liveInput_.emplace(fileno(file_), stop_);
    info_.samplerateHz = layout_.samplerateHz;
    // round(1e9 / rate): floor(2e9 / rate) is odd exactly when rounding goes up.
    info_.samplePeriodNs =
        std::max<int64_t>(1, static_cast<int64_t>((2000000000u / layout_.samplerateHz + 1) / 2));
    info_.format = "binary";
    shareFacts();
    return true;
  }

 private:
  // A lane a bit: `request` (ReadOptions'), the channels asked, or every
  // bit of the unit. A raw stream names its channels by their bits.
  bool chooseBits(const std::string& request) {
    const unsigned bits = layout_.unitsize * 8;
    std::vector<std::string> names;
    for (unsigned b = 0; b < bits; ++b)
      names.push_back(std::to_string(b));
    unsigned bit = 0;
    for (const std::string& asked : askedChannels()) {
      if (!chooseBit(asked, layout_.unitsize, name_, &bit, &error_)) return false;
    }
    if (!chooseBit(request, layout_.unitsize, name_, &bit, &error_)) return false;
    std::vector<size_t> chosen;
    if (!chooseLanes(names, std::to_string(bit), "bit", name_, &chosen)) return false;
    std::vector<unsigned> chosenBits;
    for (size_t index : chosen)
      chosenBits.push_back(static_cast<unsigned>(index));
    scanner_.emplace(layout_.unitsize, chosenBits);
    levels_.resize(chosen.size());
    changes_.resize(chosen.size());
    return true;
  }

  // What one read gives, so that a pipe's samples are handed on as they
  // come (fread would wait for a full buffer). A stream without a
  // descriptor, such as one in memory, is read through its FILE.
  bool readSome(size_t* got) {
    if (liveInput_) {
      const ssize_t n = liveInput_->read(buffer_.data() + have_, buffer_.size() - have_);
      if (n < 0) return false;
      *got = static_cast<size_t>(n);
      caughtUp_ = liveInput_->caughtUp();
      return true;
    }
    const int fd = fileno(file_);
    if (fd < 0) {
      *got = std::fread(buffer_.data() + have_, 1, buffer_.size() - have_, file_);
      if (*got == 0 && std::ferror(file_)) return false;
      return true;
    }
    for (;;) {
      if (stop_) {
        // Waits for data a little at a time, so that a stop is noticed on a
        // pipe that stays quiet.
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, kStopPollMs);
        if (stop_()) {
          *got = 0;
          return true;
        }
        if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
      }
      const ssize_t n = ::read(fd, buffer_.data() + have_, buffer_.size() - have_);
      if (n >= 0) {
        *got = static_cast<size_t>(n);
        return true;
      }
      if (errno != EINTR) return false;
    }
  }

  bool readOn(size_t entries) override {
    const unsigned unit = layout_.unitsize;
    while (mostHeld() < entries) {
      size_t n = 0;
      if (!readSome(&n)) {
        error_ = name_ + ": read error: " + std::strerror(errno);
        return false;
      }
      if (n == 0) {
        inputEnded_ = true;
        return true;
      }
      have_ += n;
      bytes_ += n;
      const size_t samples = have_ / unit;
      if (samples > 0 && !scan(samples)) return false;
      // A partial sample waits for the next read.
      const size_t used = samples * unit;
      std::memmove(buffer_.data(), buffer_.data() + used, have_ - used);
      have_ -= used;
      if (progress_) progress_(bytes_, bytes_);
      if (live_) break;
    }
    return true;
  }

  // The buffer's `samples` scanned for every lane's bit in one pass.
  bool scan(size_t samples) {
    const size_t lanes = scanner_->bits();
    std::vector<uint8_t> changed(lanes);  // the level of each lane's first change
    for (size_t k = 0; k < lanes; ++k) {
      if (done_ == 0) {
        levels_[k] = scanner_->bit(k).bitOf(buffer_.data(), 0);
        laneBuilder(k).sample(0, levels_[k]);
      }
      changed[k] = levels_[k] ^ 1;
      changes_[k].clear();
    }
    if (lanes == 1) {
      scanner_->bit(0).scan(buffer_.data(), samples, &levels_[0], &changes_[0]);
    } else {
      scanner_->scan(buffer_.data(), samples, levels_.data(), &changes_);
    }
    for (size_t k = 0; k < lanes; ++k) {
      if (!place(k, changed[k])) return false;
    }
    done_ += samples;
    // A live stream's time is its latest sample's, changed or not.
    if (live_) {
      const unsigned __int128 last = sampleTimeWide(done_ - 1, layout_.samplerateHz);
      if (last <= static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max())) {
        for (size_t k = 0; k < lanes; ++k)
          laneBuilder(k).extendTo(static_cast<int64_t>(last));
      }
    }
    return true;
  }

  // Lane k's changes of the scan into its builder; they alternate from
  // `changed`.
  bool place(size_t k, uint8_t changed) {
    TransitionBuilder& builder = laneBuilder(k);
    for (size_t s : changes_[k]) {
      const unsigned __int128 t = sampleTimeWide(done_ + s, layout_.samplerateHz);
      if (t > static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max())) {
        error_ = name_ + ": the stream lasts longer than 2^63 ns";
        return false;
      }
      builder.sample(static_cast<int64_t>(t), changed);
      changed ^= 1;
    }
    return true;
  }

  bool complete() override {
    if (have_ != 0) {
      error_ = name_ + ": " + std::to_string(bytes_) + " bytes are not whole samples of unitsize " +
               std::to_string(layout_.unitsize) + " (the unitsize must divide the stream)";
      return false;
    }
    if (done_ == 0) {
      error_ = name_ + ": no samples (the stream is empty)";
      return false;
    }
    const unsigned __int128 last = sampleTimeWide(done_ - 1, layout_.samplerateHz);
    if (last > static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max())) {
      error_ = name_ + ": the stream lasts longer than 2^63 ns";
      return false;
    }
    for (size_t k = 0; k < lanes(); ++k)
      laneBuilder(k).extendTo(static_cast<int64_t>(last));
    info_.sampleCount = done_;
    shareFacts();
    return true;
  }

  std::FILE* const file_;
  const bool owned_;
  const std::string name_;
  const RawStreamLayout layout_;
  const std::function<void(uint64_t, uint64_t)> progress_;
  const std::function<bool()> stop_;
  std::optional<MultiBitScanner> scanner_;  // a bit a lane
  std::optional<LiveInput> liveInput_;
  std::vector<uint8_t> buffer_;
  std::vector<std::vector<size_t>> changes_;  // of one scan, a lane each
  size_t have_ = 0;                           // bytes in buffer_
  uint64_t done_ = 0;                         // samples scanned
  uint64_t bytes_ = 0;                        // bytes read
  std::vector<uint8_t> levels_;               // of the last sample scanned, a lane each
};

std::unique_ptr<TransitionStream> openRawStream(std::FILE* file, bool owned,
                                                const std::string& name,
                                                const RawStreamLayout& layout,
                                                const ReadOptions& options, std::string* error) {
  auto stream = std::make_unique<RawSampleStream>(file, owned, name, layout, options);
  if (!stream->open(options)) {
    *error = stream->error();
    return nullptr;
  }
  return stream;
}

std::unique_ptr<MultiTransitionStream> openRawLanes(
    std::FILE* file, bool owned, const std::string& name, const RawStreamLayout& layout,
    const ReadOptions& options, const std::vector<std::string>& channels, std::string* error) {
  auto stream = std::make_unique<RawSampleStream>(file, owned, name, layout, options);
  stream->askChannels(channels);
  const bool opened = stream->open(options);
  return laneStream(lanesOrNull(std::move(stream), opened, error));
}

}  // namespace

std::unique_ptr<MultiTransitionStream> openRawSampleChannels(
    std::FILE* file, const std::string& name, const RawStreamLayout& layout,
    const ReadOptions& options, const std::vector<std::string>& channels, std::string* error) {
  return openRawLanes(file, false, name, layout, options, channels, error);
}

std::unique_ptr<MultiTransitionStream> openRawSampleFileChannels(
    const std::string& path, const RawStreamLayout& layout, const ReadOptions& options,
    const std::vector<std::string>& channels, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return nullptr;
  }
  return openRawLanes(file, true, path, layout, options, channels, error);
}

std::unique_ptr<TransitionStream> openRawSamples(std::FILE* file, const std::string& name,
                                                 const RawStreamLayout& layout,
                                                 const ReadOptions& options, std::string* error) {
  return openRawStream(file, false, name, layout, options, error);
}

std::unique_ptr<TransitionStream> openRawSampleFile(const std::string& path,
                                                    const RawStreamLayout& layout,
                                                    const ReadOptions& options,
                                                    std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return nullptr;
  }
  return openRawStream(file, true, path, layout, options, error);
}

bool readRawSamples(std::FILE* file, const std::string& name, const RawStreamLayout& layout,
                    const ReadOptions& options, Capture* out, std::string* error) {
  return readAll(openRawSamples(file, name, layout, options, error), out, error);
}

bool readRawSampleFile(const std::string& path, const RawStreamLayout& layout,
                       const ReadOptions& options, Capture* out, std::string* error) {
  return readAll(openRawSampleFile(path, layout, options, error), out, error);
}

}  // namespace lindec::capture
