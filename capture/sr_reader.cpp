// Reads a sigrok session as a stream: metadata first, then the logic
// chunks, scanned for changes of one bit.
#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "capture/builder_stream.h"
#include "capture/channel_select.h"
#include "capture/chunk_lanes.h"
#include "capture/lane_readers.h"
#include "capture/numbers.h"
#include "capture/sample_clock.h"
#include "capture/sigrok.h"
#include "capture/sr_archive.h"
#include "capture/sr_chunk_feed.h"
#include "capture/sr_chunk_scan.h"
#include "capture/sr_metadata.h"
#include "parallel/ordered_tasks.h"

namespace lindec::capture {

namespace {

// Chunks a thread may have done ahead of the one being stitched.
constexpr size_t kChunksAheadPerThread = 4;
// Blocks a lane read on its own thread may run ahead of the slowest lane,
// as the changes of the chunks held for it.
constexpr uint64_t kLaneBlocksAhead = 2;

bool timeFits(uint64_t i, uint64_t rate) {
  return static_cast<unsigned __int128>(i) * 1000000000u / rate <=
         static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max());
}

// One probe of a session. Each chunk is inflated and scanned whole, on one
// thread as it is needed, on several by a ChunkFeed ahead of the reader;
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
    std::vector<size_t> chosen;
    if (!chooseLanes(names, options.channel, "probe", metaWhere, &chosen, numbers)) return false;
    std::vector<unsigned> bits;
    for (size_t index : chosen)
      bits.push_back(layout_.probes[index].number - 1);
    laneLevels_.resize(bits.size());
    if (!findChunks(zip_.get(), path_, layout_, &chunks_, &error_)) return false;
    for (const Chunk& c : chunks_)
      totalSamples_ += c.bytes / layout_.unitsize;

    clock_.emplace(layout_.samplerateHz);
    zip_.reset();  // the scanners open the archive for themselves
    const unsigned threads = parallel::threadCount(options.threads);
    if (threads > 1) {
      feed_ = std::make_unique<ChunkFeed>(path_, layout_, bits, chunks_, threads,
                                          kChunksAheadPerThread * threads);
    } else {
      scanner_ = std::make_unique<ChunkScanner>(path_, layout_, bits);
    }
    info_.samplerateHz = layout_.samplerateHz;
    // round(1e9 / rate): floor(2e9 / rate) is odd exactly when rounding goes up.
    info_.samplePeriodNs =
        std::max<int64_t>(1, static_cast<int64_t>((2000000000u / layout_.samplerateHz + 1) / 2));
    info_.format = "sr";
    shareFacts();
    if (lanes() > 1) {
      laneEnded_.resize(lanes());
      chunkLanes_ = std::make_unique<ChunkLanes>(
          lanes(), kLaneBlocksAhead * lanes() * blockTransitions(),
          [this](ChunkChanges* chunk, uint64_t before) {
            if (!takeChunk(chunk, before)) return false;
            if (progress_ && feed_)
              progress_(before + chunk->samples, std::max(before + chunk->samples, totalSamples_));
            return true;
          });
    }
    return true;
  }

  // Each lane stitches its own bit of the chunks, on the thread that reads
  // it: the lanes share the chunks, and a lane is never held up by another's
  // stitching.
  bool readsLanesApart() const override { return lanes() > 1; }

  bool nextLane(size_t k, std::vector<host::Transition>* block) override {
    TransitionBuilder& builder = laneBuilder(k);
    while (!laneEnded_[k] && builder.held() < blockTransitions() + TransitionBuilder::kUnsettled) {
      const LaneChunk* chunk = chunkLanes_->next(k);
      if (chunk == nullptr) {
        if (!endLane(k)) return false;
        break;
      }
      stitchChunk(k == 0 ? chunk->changes : chunk->changes.more[k - 1], chunk->start, &builder,
                  &laneLevels_[k]);
      chunkLanes_->pass(k);
    }
    const size_t before = block->size();
    builder.take(block, blockTransitions());
    return block->size() > before;
  }

  void leaveLane(size_t k) override {
    if (chunkLanes_) chunkLanes_->leave(k);
  }

  // Nothing read yet: every chunk is scanned before any is stitched, as
  // their changes (4 bytes each) tell the exact length of the list, which
  // is then built in place and handed over whole.
  bool readRest(std::vector<host::Transition>* out) override {
    if (done_ != 0 || !builder_.empty() || !out->empty()) {
      return BuilderStream::readRest(out);
    }
    uint64_t entries = TransitionBuilder::kUnsettled;
    uint64_t samples = 0;
    if (feed_) feed_->takeAll(&scanned_);
    for (const ChunkChanges& chunk : scanned_)
      entries += chunk.changes + 1;  // one more where a chunk starts on a new level
    ChunkChanges chunk;
    while (!feed_ && takeChunk(&chunk, samples)) {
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
  bool readOn(size_t entries) override {
    return lanes() == 1 ? stitchOn(entries) : stitchLanes(entries);
  }

  // The changes of the scanned chunks into every lane, a whole chunk at a
  // time: the lanes stay at the same sample, at the cost of holding one
  // chunk's changes.
  bool stitchLanes(size_t entries) {
    while (mostHeld() < entries) {
      ChunkChanges chunk;
      if (!takeChunk(&chunk, done_)) {
        inputEnded_ = true;
        return true;
      }
      if (!chunk.error.empty()) {
        error_ = chunk.error;
        return false;
      }
      if (progress_ && feed_)
        progress_(done_ + chunk.samples, std::max(done_ + chunk.samples, totalSamples_));
      if (chunk.samples == 0) continue;
      for (size_t k = 0; k < lanes(); ++k)
        stitchChunk(k == 0 ? chunk : chunk.more[k - 1], done_, &laneBuilder(k), &laneLevels_[k]);
      done_ += chunk.samples;
    }
    return true;
  }

  // One bit's changes of a chunk that starts at sample `start`, after
  // `*level`, the bit's level at the end of the chunk before.
  void stitchChunk(const ChunkChanges& bit, uint64_t start, TransitionBuilder* builder,
                   uint8_t* level) const {
    if (start == 0 || bit.firstLevel != *level)
      builder->sample(clock_->time(start), bit.firstLevel);
    uint8_t changed = bit.firstLevel ^ 1;
    bit.forEachChange([&](uint64_t at) {
      builder->sample(clock_->time(start + at), changed);
      changed ^= 1;
    });
    *level = bit.lastLevel;
  }

  // The changes of the scanned chunks, in chunk order. A chunk is walked
  // only as far as the block needs, since one may hold millions of changes.
  bool stitchOn(size_t entries) {
    while (builder_.held() < entries) {
      if (!inChunk_) {
        if (!takeChunk(&chunk_, done_)) {
          inputEnded_ = true;
          return true;
        }
        if (!chunk_.error.empty()) {
          error_ = chunk_.error;
          return false;
        }
        // Chunks gathered from the feed tell their progress as they are
        // stitched; those scanned here told it as they were scanned.
        if (progress_ && (!gathered_ || feed_))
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

  // The next chunk in order: from those gathered when there are, else
  // from the feed, or on one thread scanned here, telling the progress as
  // it goes from `before`, the samples of the chunks before. False after
  // the last.
  bool takeChunk(ChunkChanges* chunk, uint64_t before) {
    if (gathered_) {
      if (scanned_.empty()) return false;
      *chunk = std::move(scanned_.front());
      scanned_.pop_front();
      return true;
    }
    if (feed_) return feed_->take(chunk);
    if (chunkIndex_ == chunks_.size()) return false;
    if (!progress_) {
      *chunk = scanner_->scan(chunks_[chunkIndex_++]);
      return true;
    }
    *chunk = scanner_->scan(chunks_[chunkIndex_++], [&](uint64_t samples) {
      progress_(before + samples, std::max(before + samples, totalSamples_));
    });
    return true;
  }

  bool complete() override {
    if (!checkEnd()) return false;
    for (size_t k = 0; k < lanes(); ++k)
      laneBuilder(k).extendTo(clock_->time(done_ - 1));
    return true;
  }

  // A lane read apart whose chunks ended: the checks of the end, made once
  // for all lanes, then its last sample.
  bool endLane(size_t k) {
    {
      std::lock_guard lock(endMutex_);
      if (!endChecked_) {
        endChecked_ = true;
        error_ = chunkLanes_->error();
        done_ = chunkLanes_->samples();
        endPassed_ = error_.empty() && checkEnd();
      }
      if (!endPassed_) return false;
    }
    laneBuilder(k).extendTo(clock_->time(done_ - 1));
    laneBuilder(k).end();
    laneEnded_[k] = 1;
    return true;
  }

  // The facts and checks of the end, once done_ counts every sample.
  bool checkEnd() {
    if (done_ == 0) {
      error_ = path_ + ": " + chunks_.front().name + ": no samples";
      return false;
    }
    if (!timeFits(done_ - 1, layout_.samplerateHz)) {
      error_ = path_ + ": " + std::to_string(done_) + " samples at " +
               formatSamplerate(layout_.samplerateHz) + " last longer than 2^63 ns";
      return false;
    }
    info_.sampleCount = done_;
    shareFacts();
    return true;
  }

  const std::string path_;
  const std::function<void(uint64_t, uint64_t)> progress_;
  Archive zip_;
  SessionLayout layout_;
  std::vector<Chunk> chunks_;
  uint64_t totalSamples_ = 0;
  std::optional<SampleClock> clock_;
  uint64_t done_ = 0;                // samples stitched
  uint8_t level_ = 0;                // of the last sample stitched
  std::vector<uint8_t> laneLevels_;  // the same a lane, when stitching several

  // One thread: the chunks scanned in turn as they are stitched.
  std::unique_ptr<ChunkScanner> scanner_;
  size_t chunkIndex_ = 0;  // the next to scan
  // Several threads.
  std::unique_ptr<ChunkFeed> feed_;

  ChunkChanges chunk_;  // the one being stitched
  bool inChunk_ = false;
  size_t gap_ = 0;                    // the next of chunk_.gaps
  uint64_t at_ = 0;                   // sample of the latest change, within the chunk
  uint8_t changed_ = 0;               // the level of the next change; they alternate
  bool gathered_ = false;             // every chunk taken from feed_ into scanned_
  std::deque<ChunkChanges> scanned_;  // gathered, not yet stitched

  // Lanes read apart.
  std::unique_ptr<ChunkLanes> chunkLanes_;
  std::vector<char> laneEnded_;  // a lane's last sample added
  std::mutex endMutex_;
  bool endChecked_ = false;
  bool endPassed_ = false;
};

}  // namespace

std::unique_ptr<TransitionStream> openSigrokStream(const std::string& path,
                                                   const ReadOptions& options, std::string* error) {
  auto stream = std::make_unique<SessionStream>(path, options);
  const bool opened = stream->open(options);
  return openedOrNull(std::move(stream), opened, error);
}

bool readSigrok(const std::string& path, const ReadOptions& options, Capture* out,
                std::string* error) {
  return readAll(openSigrokStream(path, options, error), out, error);
}

std::unique_ptr<BuilderStream> openSigrokLanes(const std::string& path, const ReadOptions& options,
                                               const Channels& channels, std::string* error) {
  auto stream = std::make_unique<SessionStream>(path, options);
  stream->askChannels(channels);
  const bool opened = stream->open(options);
  return lanesOrNull(std::move(stream), opened, error);
}

}  // namespace lindec::capture
