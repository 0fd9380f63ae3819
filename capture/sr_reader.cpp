// Reads a sigrok session as a stream: metadata first, then the logic
// chunks, scanned for changes of one bit.
#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "capture/bit_scanner.h"
#include "capture/builder_stream.h"
#include "capture/channel_select.h"
#include "capture/numbers.h"
#include "capture/sigrok.h"
#include "capture/sr_archive.h"
#include "capture/sr_chunk_feed.h"
#include "capture/sr_chunk_scan.h"
#include "capture/sr_metadata.h"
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

// One probe of a session. On one thread the chunks are read in order
// through one buffer; on several, a ChunkFeed scans whole chunks ahead and
// their changes are stitched in chunk order, from each chunk's own first and
// last level, so no chunk waits for the one before.
class SessionStream final : public BuilderStream {
 public:
  SessionStream(const std::string& path, const ReadOptions& options)
      : BuilderStream(options.blockTransitions), path_(path), progress_(options.progress) {}

  // The metadata, the probe and the chunks; on several threads the first
  // chunks start inflating at once.
  bool open(const ReadOptions& options) {
    std::string metaText;
    const std::string metaWhere = path_ + ": metadata";
    if (!openArchive(path_, &zip_, &error_) ||
        !readTextEntry(zip_.get(), path_, "metadata", &metaText, &error_) ||
        !parseSessionMetadata(metaText, metaWhere, &layout_, &error_)) {
      return false;
    }
    // A probe's number is its bit in each sample, as the analyser counts it.
    std::vector<std::string> names;
    std::vector<size_t> numbers;
    for (const SessionProbe& p : layout_.probes) {
      names.push_back(p.name);
      numbers.push_back(p.number - 1);
      info_.channels.push_back({p.number - 1, p.name});
    }
    size_t chosen = 0;
    if (!selectChannel(names, options.channel, "probe", metaWhere, &chosen, &error_, numbers)) {
      return false;
    }
    const SessionProbe probe = layout_.probes[chosen];
    if (!findChunks(zip_.get(), path_, layout_, &chunks_, &error_)) return false;
    for (const Chunk& c : chunks_)
      totalSamples_ += c.bytes / layout_.unitsize;

    clock_.emplace(layout_.samplerateHz);
    scanner_.emplace(layout_.unitsize, probe.number - 1);
    const unsigned threads = parallel::threadCount(options.threads);
    if (threads > 1) {
      zip_.reset();  // each thread opens the archive for itself
      feed_ = std::make_unique<ChunkFeed>(path_, layout_, probe.number - 1, chunks_, threads,
                                          kChunksAheadPerThread * threads);
    } else {
      // Whole samples per read, so only a short read can split one.
      buffer_.resize(kBlockBytes / layout_.unitsize * layout_.unitsize);
    }
    info_.samplerateHz = layout_.samplerateHz;
    // round(1e9 / rate): floor(2e9 / rate) is odd exactly when rounding goes up.
    info_.samplePeriodNs =
        std::max<int64_t>(1, static_cast<int64_t>((2000000000u / layout_.samplerateHz + 1) / 2));
    info_.channel = probe.name;
    info_.format = "sr";
    return true;
  }

  // Several threads, nothing read yet: every chunk is scanned before any is
  // stitched, as their changes (4 bytes each) tell the exact length of the
  // list, which is then built in place and handed over whole.
  bool readRest(std::vector<host::Transition>* out) override {
    if (!feed_ || done_ != 0 || !builder_.empty() || !out->empty()) {
      return BuilderStream::readRest(out);
    }
    uint64_t entries = TransitionBuilder::kUnsettled;
    uint64_t samples = 0;
    ChunkChanges chunk;
    while (feed_->take(&chunk)) {
      const bool failed = !chunk.error.empty();
      entries += chunk.changes + 1;  // one more where a chunk starts on a new level
      samples += chunk.samples;
      if (progress_) progress_(samples, std::max(samples, totalSamples_));
      scanned_.push_back(std::move(chunk));
      if (failed) break;
    }
    gathered_ = true;
    builder_.reserve(entries);
    return BuilderStream::readRest(out);
  }

 private:
  bool readOn(size_t entries) override { return feed_ ? stitchOn(entries) : inflateOn(entries); }

  // One thread: the next reads of the chunks, in order.
  bool inflateOn(size_t entries) {
    const unsigned unit = layout_.unitsize;
    while (builder_.held() < entries) {
      if (!entry_) {
        if (chunkIndex_ == chunks_.size()) {
          inputEnded_ = true;
          return true;
        }
        entry_.reset(zip_fopen_index(zip_.get(), chunks_[chunkIndex_].index, 0));
        if (!entry_) return fail(": cannot open: " + std::string(zip_strerror(zip_.get())));
        have_ = 0;
      }
      const zip_int64_t n = zip_fread(entry_.get(), buffer_.data() + have_, buffer_.size() - have_);
      if (n < 0) return fail(": cannot read: " + std::string(zip_file_strerror(entry_.get())));
      if (n == 0) {
        if (have_ != 0) return fail(": ends inside a sample of unitsize " + std::to_string(unit));
        entry_.reset();
        ++chunkIndex_;
        continue;
      }
      have_ += static_cast<size_t>(n);
      const size_t samples = have_ / unit;
      scan(samples);
      // A partial sample waits for the next read.
      const size_t used = samples * unit;
      std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(used),
                buffer_.begin() + static_cast<std::ptrdiff_t>(have_), buffer_.begin());
      have_ -= used;
      if (progress_) progress_(done_, std::max(done_, totalSamples_));
    }
    return true;
  }

  // An error of the chunk being read.
  bool fail(const std::string& message) {
    error_ = path_ + ": " + chunks_[chunkIndex_].name + message;
    return false;
  }

  void scan(size_t samples) {
    if (samples == 0) return;
    if (done_ == 0) {
      level_ = scanner_->bitOf(buffer_.data(), 0);
      builder_.sample(0, level_);
    }
    changes_.clear();
    uint8_t changed = level_ ^ 1;  // the level of the first change; they alternate
    scanner_->scan(buffer_.data(), samples, &level_, &changes_);
    for (size_t s : changes_) {
      builder_.sample(clock_->time(done_ + s), changed);
      changed ^= 1;
    }
    done_ += samples;
  }

  // Several threads: the changes of the scanned chunks, in chunk order. A
  // chunk is walked only as far as the block needs, since one may hold
  // millions of changes.
  bool stitchOn(size_t entries) {
    while (builder_.held() < entries) {
      if (!inChunk_) {
        if (!takeChunk()) {
          inputEnded_ = true;
          return true;
        }
        if (!chunk_.error.empty()) {
          error_ = chunk_.error;
          return false;
        }
        if (progress_ && !gathered_)
          progress_(done_ + chunk_.samples, std::max(done_ + chunk_.samples, totalSamples_));
        if (chunk_.samples == 0) continue;
        if (done_ == 0 || chunk_.firstLevel != level_) {
          builder_.sample(clock_->time(done_), chunk_.firstLevel);
        }
        changed_ = chunk_.firstLevel ^ 1;
        gap_ = 0;
        at_ = 0;
        inChunk_ = true;
      }
      const std::vector<uint32_t>& gaps = chunk_.gaps;
      while (gap_ < gaps.size() && builder_.held() < entries) {
        uint64_t gap = gaps[gap_];
        if (gap == ChunkChanges::kWideGap) {
          gap = gaps[gap_ + 1] | (uint64_t{gaps[gap_ + 2]} << 32);
          gap_ += 2;
        }
        ++gap_;
        at_ += gap;
        builder_.sample(clock_->time(done_ + at_), changed_);
        changed_ ^= 1;
      }
      if (gap_ == gaps.size()) {
        level_ = chunk_.lastLevel;
        done_ += chunk_.samples;
        chunk_.gaps = {};
        inChunk_ = false;
      }
    }
    return true;
  }

  // The next chunk in order, from those gathered when there are.
  bool takeChunk() {
    if (!gathered_) return feed_->take(&chunk_);
    if (scanned_.empty()) return false;
    chunk_ = std::move(scanned_.front());
    scanned_.pop_front();
    return true;
  }

  bool complete() override {
    if (done_ == 0) {
      error_ = path_ + ": " + chunks_.front().name + ": no samples";
      return false;
    }
    if (!timeFits(done_ - 1, layout_.samplerateHz)) {
      error_ = path_ + ": " + std::to_string(done_) + " samples at " +
               formatSamplerate(layout_.samplerateHz) + " last longer than 2^63 ns";
      return false;
    }
    builder_.extendTo(clock_->time(done_ - 1));
    info_.sampleCount = done_;
    return true;
  }

  const std::string path_;
  const std::function<void(uint64_t, uint64_t)> progress_;
  Archive zip_;
  SessionLayout layout_;
  std::vector<Chunk> chunks_;
  uint64_t totalSamples_ = 0;
  std::optional<SampleClock> clock_;
  uint64_t done_ = 0;  // samples stitched (several threads) or scanned (one)
  uint8_t level_ = 0;  // of the last sample stitched or scanned

  // One thread.
  std::optional<BitScanner> scanner_;
  std::vector<uint8_t> buffer_;
  std::vector<size_t> changes_;
  size_t chunkIndex_ = 0;  // the chunk being read
  Entry entry_;            // open while it is read
  size_t have_ = 0;        // bytes in buffer_

  // Several threads.
  std::unique_ptr<ChunkFeed> feed_;
  ChunkChanges chunk_;  // the one being stitched
  bool inChunk_ = false;
  size_t gap_ = 0;                    // the next of chunk_.gaps
  uint64_t at_ = 0;                   // sample of the latest change, within the chunk
  uint8_t changed_ = 0;               // the level of the next change; they alternate
  bool gathered_ = false;             // every chunk taken from feed_ into scanned_
  std::deque<ChunkChanges> scanned_;  // gathered, not yet stitched
};

}  // namespace

std::unique_ptr<TransitionStream> openSigrokStream(const std::string& path,
                                                   const ReadOptions& options, std::string* error) {
  auto stream = std::make_unique<SessionStream>(path, options);
  if (!stream->open(options)) {
    *error = stream->error();
    return nullptr;
  }
  return stream;
}

bool readSigrok(const std::string& path, const ReadOptions& options, Capture* out,
                std::string* error) {
  return readAll(openSigrokStream(path, options, error), out, error);
}

}  // namespace lindec::capture
