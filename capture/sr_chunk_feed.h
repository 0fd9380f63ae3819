// A session's chunks scanned on several threads ahead of the reader, who
// takes them one at a time in chunk order: the pull side of the ordered
// tasks, for a reader that hands on blocks as it is asked for them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/sr_archive.h"
#include "capture/sr_chunk_scan.h"
#include "capture/sr_metadata.h"

namespace lindec::capture {

class ChunkFeed {
 public:
  // Starts scanning `chunks` for `bits` (as ChunkScanner) on `threads` threads (each opens `path`
  // for itself). At most `ahead` chunks are scanned or wait beyond the ones the reader holds, which
  // bounds the memory their changes take.
  ChunkFeed(const std::string& path, const SessionLayout& layout, std::vector<unsigned> bits,
            std::vector<Chunk> chunks, unsigned threads, size_t ahead);
  ChunkFeed(const ChunkFeed&) = delete;
  ChunkFeed& operator=(const ChunkFeed&) = delete;
  // Stops the scanning once the chunks in hand are done.
  ~ChunkFeed();

  // The next chunk's changes, waiting for them; false after the last one.
  // A chunk with an error is the last one handed on.
  bool take(ChunkChanges* chunk);
  // Every chunk not yet taken, appended to *out in order once the last is
  // scanned (up to one with an error), for a reader that holds them all
  // anyway: the scanning then never waits for the reader.
  void takeAll(std::deque<ChunkChanges>* out);

 private:
  void run(const std::string& path, const SessionLayout& layout, const std::vector<unsigned>& bits,
           unsigned threads, size_t ahead);

  const std::vector<Chunk> chunks_;
  std::mutex mutex_;
  std::condition_variable changed_;  // a chunk was queued or taken, or stop
  std::deque<ChunkChanges> ready_;   // scanned, in chunk order
  bool stop_ = false;
  bool unbounded_ = false;  // the reader takes all at the end
  bool finished_ = false;   // nothing more will be queued
  std::thread producer_;
};

}  // namespace lindec::capture
