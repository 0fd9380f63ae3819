// Reads a sigrok session: metadata first, then the logic chunks in order,
// each streamed through one buffer and scanned for changes of one bit.
#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "capture/bit_scanner.h"
#include "capture/channel_select.h"
#include "capture/numbers.h"
#include "capture/sigrok.h"
#include "capture/sr_archive.h"
#include "capture/sr_metadata.h"
#include "capture/transition_builder.h"

namespace lindec::capture {

namespace {

constexpr size_t kBlockBytes = size_t{1} << 20;

// floor(i * 1e9 / rate): exact at any length, so times never drift.
int64_t sampleTime(uint64_t i, uint64_t rate) {
  return static_cast<int64_t>(static_cast<unsigned __int128>(i) * 1000000000u / rate);
}

// One probe's samples, chunk after chunk, into a transition list.
class ProbeStream {
 public:
  ProbeStream(const SessionLayout& layout, unsigned bit, const ReadOptions& options,
              uint64_t totalSamples)
      : unit_(layout.unitsize),
        rate_(layout.samplerateHz),
        scanner_(layout.unitsize, bit),
        // Whole samples per read, so only a short read can split one.
        buffer_(kBlockBytes / layout.unitsize * layout.unitsize),
        progress_(options.progress),
        total_(totalSamples) {}

  bool read(zip_t* zip, const std::string& path, const Chunk& chunk, std::string* error) {
    Entry f(zip_fopen_index(zip, chunk.index, 0));
    if (!f) {
      *error = path + ": " + chunk.name + ": cannot open: " + zip_strerror(zip);
      return false;
    }
    size_t have = 0;  // bytes in buffer_
    for (;;) {
      const zip_int64_t n = zip_fread(f.get(), buffer_.data() + have, buffer_.size() - have);
      if (n < 0) {
        *error = path + ": " + chunk.name + ": cannot read: " + zip_file_strerror(f.get());
        return false;
      }
      if (n == 0) break;
      have += static_cast<size_t>(n);
      const size_t samples = have / unit_;
      scan(samples);
      // A partial sample waits for the next read.
      const size_t used = samples * unit_;
      std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(used),
                buffer_.begin() + static_cast<std::ptrdiff_t>(have), buffer_.begin());
      have -= used;
      if (progress_) progress_(done_, std::max(done_, total_));
    }
    if (have != 0) {
      *error =
          path + ": " + chunk.name + ": ends inside a sample of unitsize " + std::to_string(unit_);
      return false;
    }
    return true;
  }

  uint64_t samples() const { return done_; }

  // The transitions up to the last sample; false when that lies beyond 2^63 ns.
  bool finish(std::vector<host::Transition>* out) {
    if (static_cast<unsigned __int128>(done_ - 1) * 1000000000u / rate_ >
        static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max())) {
      return false;
    }
    builder_.extendTo(sampleTime(done_ - 1, rate_));
    *out = builder_.finish();
    return true;
  }

 private:
  void scan(size_t samples) {
    if (samples == 0) return;
    if (done_ == 0) {
      level_ = scanner_.bitOf(buffer_.data(), 0);
      builder_.sample(0, level_);
    }
    changes_.clear();
    uint8_t changed = level_ ^ 1;  // the level of the first change; they alternate
    scanner_.scan(buffer_.data(), samples, &level_, &changes_);
    for (size_t s : changes_) {
      builder_.sample(sampleTime(done_ + s, rate_), changed);
      changed ^= 1;
    }
    done_ += samples;
  }

  const unsigned unit_;
  const uint64_t rate_;
  const BitScanner scanner_;
  std::vector<uint8_t> buffer_;
  const std::function<void(uint64_t, uint64_t)>& progress_;
  const uint64_t total_;
  std::vector<size_t> changes_;
  TransitionBuilder builder_;
  uint64_t done_ = 0;  // samples scanned
  uint8_t level_ = 0;  // of the last sample scanned
};

}  // namespace

bool readSigrok(const std::string& path, const ReadOptions& options, Capture* out,
                std::string* error) {
  *out = Capture{};
  Archive zip;
  std::string metaText;
  SessionLayout layout;
  const std::string metaWhere = path + ": metadata";
  if (!openArchive(path, &zip, error) ||
      !readTextEntry(zip.get(), path, "metadata", &metaText, error) ||
      !parseSessionMetadata(metaText, metaWhere, &layout, error)) {
    return false;
  }
  // A probe's number is its bit in each sample, as the analyser counts it.
  std::vector<std::string> names;
  std::vector<size_t> numbers;
  for (const SessionProbe& p : layout.probes) {
    names.push_back(p.name);
    numbers.push_back(p.number - 1);
    out->channels.push_back({p.number - 1, p.name});
  }
  size_t chosen = 0;
  if (!selectChannel(names, options.channel, "probe", metaWhere, &chosen, error, numbers)) {
    return false;
  }
  const SessionProbe probe = layout.probes[chosen];

  std::vector<Chunk> chunks;
  if (!findChunks(zip.get(), path, layout, &chunks, error)) return false;
  uint64_t totalSamples = 0;
  for (const Chunk& c : chunks)
    totalSamples += c.bytes / layout.unitsize;

  ProbeStream stream(layout, probe.number - 1, options, totalSamples);
  for (const Chunk& c : chunks)
    if (!stream.read(zip.get(), path, c, error)) return false;
  if (stream.samples() == 0) {
    *error = path + ": " + chunks.front().name + ": no samples";
    return false;
  }
  if (!stream.finish(&out->transitions)) {
    *error = path + ": " + std::to_string(stream.samples()) + " samples at " +
             formatSamplerate(layout.samplerateHz) + " last longer than 2^63 ns";
    return false;
  }
  out->samplerateHz = layout.samplerateHz;
  // round(1e9 / rate): floor(2e9 / rate) is odd exactly when rounding goes up.
  out->samplePeriodNs =
      std::max<int64_t>(1, static_cast<int64_t>((2000000000u / layout.samplerateHz + 1) / 2));
  out->sampleCount = stream.samples();
  out->channel = probe.name;
  out->format = "sr";
  return true;
}

}  // namespace lindec::capture
