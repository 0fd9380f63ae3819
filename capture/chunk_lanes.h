// The scanned chunks of a session shared by lanes that each stitch their own
// bit on a thread of their own: a chunk is fetched once, by the first lane
// that needs it, and dropped once every lane has passed it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/sr_chunk_scan.h"

namespace lindec::capture {

struct LaneChunk {
  ChunkChanges changes;  // the first lane's bit, the others' in changes.more
  uint64_t start = 0;    // samples of the chunks before it
};

class ChunkLanes {
 public:
  // The next chunk in order into *chunk, told the samples of those before;
  // false after the last. Called by one lane at a time.
  using Fetch = std::function<bool(ChunkChanges* chunk, uint64_t before)>;

  // `heldChanges`: the changes the chunks held may reach before a lane that
  // has gone on ahead waits for the others, which bounds the memory when one
  // lane's reader is slower. The chunk a lane is behind on is always held.
  ChunkLanes(size_t lanes, uint64_t heldChanges, Fetch fetch);

  // The chunk after the last one `lane` passed, waiting for it; null after
  // the last chunk, once a chunk failed (error()), or when the lane left.
  // The chunk stays valid until the lane passes it.
  const LaneChunk* next(size_t lane);
  // `lane` is done with the chunk next() gave it.
  void pass(size_t lane);
  // `lane` takes no more chunks: it no longer holds the others back.
  void leave(size_t lane);

  // Once next() answered null: the samples of every chunk, and the message
  // of the chunk that failed ("" when the input just ended).
  uint64_t samples() const;
  std::string error() const;

 private:
  bool roomForMore() const;
  void dropPassed();

  const uint64_t heldChanges_;
  const Fetch fetch_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // a chunk came or was passed, a lane left, the input ended
  std::deque<std::unique_ptr<LaneChunk>> held_;
  uint64_t firstHeld_ = 0;        // number of held_.front()
  uint64_t changesHeld_ = 0;      // of every lane, in held_
  std::vector<uint64_t> cursor_;  // number of the chunk each lane is on
  std::vector<char> left_;
  uint64_t samples_ = 0;  // of the chunks fetched
  bool fetching_ = false;
  bool ended_ = false;
  std::string error_;
};

}  // namespace lindec::capture
