// Reads a sigrok session: metadata first, then the logic chunks, scanned
// for changes of one bit. On one thread the chunks are streamed in order
// through one buffer; on several, each thread inflates and scans whole
// chunks and the changes are stitched in chunk order.
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "capture/bit_scanner.h"
#include "capture/channel_select.h"
#include "capture/numbers.h"
#include "capture/sigrok.h"
#include "capture/sr_archive.h"
#include "capture/sr_chunk_scan.h"
#include "capture/sr_metadata.h"
#include "capture/transition_builder.h"
#include "parallel/ordered_tasks.h"

namespace lindec::capture {

namespace {

constexpr size_t kBlockBytes = size_t{1} << 20;
// Chunks a thread may have done ahead of the one being stitched.
constexpr size_t kChunksAheadPerThread = 4;

// floor(i * 1e9 / rate): exact at any length, so times never drift. It runs
// for every transition, so the common rates that divide 1e9 take a
// multiplication, and others 64-bit arithmetic while the product fits.
class SampleClock {
 public:
  explicit SampleClock(uint64_t rate)
      : rate_(rate), period_(kNsPerSecond % rate == 0 ? kNsPerSecond / rate : 0) {}

  int64_t time(uint64_t i) const {
    if (period_ != 0) return static_cast<int64_t>(i * period_);
    if (i <= std::numeric_limits<uint64_t>::max() / kNsPerSecond) {
      return static_cast<int64_t>(i * kNsPerSecond / rate_);
    }
    return static_cast<int64_t>(static_cast<unsigned __int128>(i) * kNsPerSecond / rate_);
  }

 private:
  static constexpr uint64_t kNsPerSecond = 1000000000;
  uint64_t rate_;
  uint64_t period_;  // ns per sample when whole, else 0
};

bool timeFits(uint64_t i, uint64_t rate) {
  return static_cast<unsigned __int128>(i) * 1000000000u / rate <=
         static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max());
}

// One probe's samples, chunk after chunk, into a transition list.
class ProbeStream {
 public:
  ProbeStream(const SessionLayout& layout, unsigned bit, const ReadOptions& options,
              uint64_t totalSamples)
      : unit_(layout.unitsize),
        rate_(layout.samplerateHz),
        clock_(layout.samplerateHz),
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
    if (!timeFits(done_ - 1, rate_)) return false;
    builder_.extendTo(clock_.time(done_ - 1));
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
      builder_.sample(clock_.time(done_ + s), changed);
      changed ^= 1;
    }
    done_ += samples;
  }

  const unsigned unit_;
  const uint64_t rate_;
  const SampleClock clock_;
  const BitScanner scanner_;
  std::vector<uint8_t> buffer_;
  const std::function<void(uint64_t, uint64_t)>& progress_;
  const uint64_t total_;
  std::vector<size_t> changes_;
  TransitionBuilder builder_;
  uint64_t done_ = 0;  // samples scanned
  uint8_t level_ = 0;  // of the last sample scanned
};

// The chunks on `threads` threads. The changes of every chunk are kept (4
// bytes each) until the last chunk is done, so the transition list is
// allocated once at its final size. False with *error on a chunk that cannot
// be read, or (*samples set) when the last sample lies beyond 2^63 ns.
bool readInParallel(const std::string& path, const SessionLayout& layout, unsigned bit,
                    const std::vector<Chunk>& chunks, unsigned threads, const ReadOptions& options,
                    uint64_t totalSamples, std::vector<host::Transition>* out, uint64_t* samples,
                    std::string* error) {
  std::vector<std::unique_ptr<ChunkScanner>> scanners(threads);
  std::vector<ChunkChanges> scanned;
  scanned.reserve(chunks.size());
  uint64_t done = 0;
  const bool ok = parallel::runInOrder<ChunkChanges>(
      chunks.size(), threads, kChunksAheadPerThread * threads,
      [&](size_t task, unsigned worker) {
        if (!scanners[worker]) scanners[worker] = std::make_unique<ChunkScanner>(path, layout, bit);
        return scanners[worker]->scan(chunks[task]);
      },
      [&](size_t, ChunkChanges& chunk) {
        if (!chunk.error.empty()) {
          *error = chunk.error;
          return false;
        }
        done += chunk.samples;
        scanned.push_back(std::move(chunk));
        if (options.progress) options.progress(done, std::max(done, totalSamples));
        return true;
      });
  if (!ok) return false;
  *samples = done;
  if (done == 0) return true;
  if (!timeFits(done - 1, layout.samplerateHz)) return false;

  const SampleClock clock(layout.samplerateHz);
  uint64_t changes = 0;
  for (const ChunkChanges& c : scanned)
    changes += c.changes + 1;  // one more where a chunk starts on a new level
  TransitionBuilder builder;
  builder.reserve(changes + 2);
  uint64_t base = 0;  // the first sample of the chunk
  uint8_t level = 0;  // of the last sample before it
  for (ChunkChanges& c : scanned) {
    if (c.samples == 0) continue;
    if (base == 0 || c.firstLevel != level) builder.sample(clock.time(base), c.firstLevel);
    uint8_t changed = c.firstLevel ^ 1;  // the level of the next change; they alternate
    c.forEachChange([&](uint64_t at) {
      builder.sample(clock.time(base + at), changed);
      changed ^= 1;
    });
    level = c.lastLevel;
    base += c.samples;
    c.gaps = {};
  }
  builder.extendTo(clock.time(done - 1));
  *out = builder.finish();
  return true;
}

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

  const unsigned threads = parallel::threadCount(options.threads);
  uint64_t samples = 0;
  bool timesFit = true;
  if (threads <= 1) {
    ProbeStream stream(layout, probe.number - 1, options, totalSamples);
    for (const Chunk& c : chunks)
      if (!stream.read(zip.get(), path, c, error)) return false;
    samples = stream.samples();
    timesFit = samples == 0 || stream.finish(&out->transitions);
  } else {
    zip.reset();  // each thread opens the archive for itself
    error->clear();
    timesFit = readInParallel(path, layout, probe.number - 1, chunks, threads, options,
                              totalSamples, &out->transitions, &samples, error);
    if (!timesFit && !error->empty()) return false;
  }
  if (samples == 0) {
    *error = path + ": " + chunks.front().name + ": no samples";
    return false;
  }
  if (!timesFit) {
    *error = path + ": " + std::to_string(samples) + " samples at " +
             formatSamplerate(layout.samplerateHz) + " last longer than 2^63 ns";
    return false;
  }
  out->samplerateHz = layout.samplerateHz;
  // round(1e9 / rate): floor(2e9 / rate) is odd exactly when rounding goes up.
  out->samplePeriodNs =
      std::max<int64_t>(1, static_cast<int64_t>((2000000000u / layout.samplerateHz + 1) / 2));
  out->sampleCount = samples;
  out->channel = probe.name;
  out->format = "sr";
  return true;
}

}  // namespace lindec::capture
