/*
 * Scans a session's logic chunks on a producer thread and queues their changes for a reader. The
 * constructor starts the thread on run, which spreads the scanning over workers; take and takeAll
 * empty the queue. One mutex guards the queue and the flags for stopping, finishing and lifting
 * the bound, and one condition variable wakes both sides.
 */
#include "capture/sr_chunk_feed.h"

#include <memory>
#include <utility>

#include "parallel/ordered_tasks.h"

namespace lindec::capture {

namespace {
// Scanned chunks that wait for the reader besides the ones the ordered
// tasks hold.
constexpr size_t kQueuedChunks = 2;
}  // namespace

ChunkFeed::ChunkFeed(const std::string& path, const SessionLayout& layout,
                     std::vector<unsigned> bits, std::vector<Chunk> chunks, unsigned threads,
                     size_t ahead)
    : chunks_(std::move(chunks)) {
  producer_ = std::thread([this, path, layout, bits = std::move(bits), threads, ahead] {
    run(path, layout, bits, threads, ahead);
  });
}

ChunkFeed::~ChunkFeed() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // The lock is released before the join, because the producer needs the mutex to see stop_ and
  // finish.
  producer_.join();
}

void ChunkFeed::run(const std::string& path, const SessionLayout& layout,
                    const std::vector<unsigned>& bits, unsigned threads, size_t ahead) {
  std::vector<std::unique_ptr<ChunkScanner>> scanners(threads);
  parallel::runInOrder<ChunkChanges>(
      chunks_.size(), threads, ahead,
      [&](size_t task, unsigned worker) {
        if (!scanners[worker])
          scanners[worker] = std::make_unique<ChunkScanner>(path, layout, bits);
        return scanners[worker]->scan(chunks_[task]);
      },
      [&](size_t, ChunkChanges& chunk) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || unbounded_ || ready_.size() < kQueuedChunks; });
        if (stop_) return false;
        const bool failed = !chunk.error.empty();
        ready_.push_back(std::move(chunk));
        changed_.notify_all();
        // A chunk with an error is queued first, so the reader still receives its message.
        return !failed;
      });
  std::lock_guard lock(mutex_);
  finished_ = true;
  changed_.notify_all();
}

bool ChunkFeed::take(ChunkChanges* chunk) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return finished_ || !ready_.empty(); });
  // Chunks left in the queue are handed out even after the producer has finished.
  if (ready_.empty()) return false;
  *chunk = std::move(ready_.front());
  ready_.pop_front();
  changed_.notify_all();
  return true;
}

void ChunkFeed::takeAll(std::deque<ChunkChanges>* out) {
  std::unique_lock lock(mutex_);
  // The bound must go first: nothing is taken here until the producer has finished, so a full
  // queue would leave both sides waiting for ever.
  unbounded_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return finished_; });
  for (ChunkChanges& chunk : ready_)
    out->push_back(std::move(chunk));
  ready_.clear();
}

}  // namespace lindec::capture
