#include "capture/chunk_lanes.h"

#include <utility>

namespace lindec::capture {

namespace {

// The gaps of every bit of a chunk: what holding it costs.
uint64_t gapsOf(const ChunkChanges& chunk) {
  uint64_t gaps = chunk.gaps.size();
  for (const ChunkChanges& bit : chunk.more)
    gaps += bit.gaps.size();
  return gaps;
}

}  // namespace

ChunkLanes::ChunkLanes(size_t lanes, uint64_t heldChanges, Fetch fetch)
    : heldChanges_(heldChanges), fetch_(std::move(fetch)), cursor_(lanes, 0), left_(lanes, 0) {}

const LaneChunk* ChunkLanes::next(size_t lane) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (left_[lane] || !error_.empty()) return nullptr;
    if (cursor_[lane] < firstHeld_ + held_.size()) return held_[cursor_[lane] - firstHeld_].get();
    if (ended_) return nullptr;
    // One lane fetches at a time, so chunks come in order; the others stitch
    // what is held meanwhile.
    if (fetching_ || !roomForMore()) {
      changed_.wait(lock);
      continue;
    }
    fetching_ = true;
    const uint64_t before = samples_;
    lock.unlock();
    auto chunk = std::make_unique<LaneChunk>();
    const bool got = fetch_(&chunk->changes, before);
    lock.lock();
    fetching_ = false;
    changed_.notify_all();
    if (!got) {
      ended_ = true;
    } else if (!chunk->changes.error.empty()) {
      error_ = chunk->changes.error;
    } else if (chunk->changes.samples > 0) {
      chunk->start = samples_;
      samples_ += chunk->changes.samples;
      changesHeld_ += gapsOf(chunk->changes);
      held_.push_back(std::move(chunk));
    }
  }
}

void ChunkLanes::pass(size_t lane) {
  std::lock_guard lock(mutex_);
  ++cursor_[lane];
  dropPassed();
  changed_.notify_all();
}

void ChunkLanes::leave(size_t lane) {
  std::lock_guard lock(mutex_);
  left_[lane] = 1;
  dropPassed();
  changed_.notify_all();
}

uint64_t ChunkLanes::samples() const {
  std::lock_guard lock(mutex_);
  return samples_;
}

std::string ChunkLanes::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

// Every chunk held is one a lane still has to stitch (dropPassed), so a
// lane that finds no room has one behind it that does not wait.
bool ChunkLanes::roomForMore() const {
  return held_.empty() || changesHeld_ < heldChanges_;
}

void ChunkLanes::dropPassed() {
  while (!held_.empty()) {
    for (size_t k = 0; k < cursor_.size(); ++k)
      if (!left_[k] && cursor_[k] <= firstHeld_) return;
    changesHeld_ -= gapsOf(held_.front()->changes);
    held_.pop_front();
    ++firstHeld_;
  }
}

}  // namespace lindec::capture
