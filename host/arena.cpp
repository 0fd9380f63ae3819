#include "host/arena.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace lindec::host {
namespace {

// Small requests share chunks of this size; a request above a quarter of it
// gets a block of its own, so a chunk never wastes more than that quarter.
constexpr size_t kChunkSize = 64 * 1024;
constexpr size_t kLargeRequest = kChunkSize / 4;
constexpr size_t kMinBlockSlots = 16;

}  // namespace

void Arena::BlockDeleter::operator()(std::byte* block) const {
  ::operator delete (block, std::align_val_t{kAlignment});
}

Arena::Arena() = default;
Arena::~Arena() = default;

void Arena::clearFaults() {
  failNth_.reset();
  failFrom_.reset();
  byteLimit_.reset();
}

bool Arena::faultApplies(uint32_t size) const {
  if (failNth_ && allocations_ == *failNth_) return true;
  if (failFrom_ && allocations_ >= *failFrom_) return true;
  if (byteLimit_ && (size > *byteLimit_ || bytesAllocated_ > *byteLimit_ - size)) return true;
  return false;
}

// Null when either the block or the slot that keeps it cannot be had.
std::byte* Arena::newBlock(size_t size) {
  if (blocks_.size() == blocks_.capacity()) {
    try {
      blocks_.reserve(std::max(kMinBlockSlots, 2 * blocks_.capacity()));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  void* memory = ::operator new (size, std::align_val_t{kAlignment}, std::nothrow);
  if (memory == nullptr) return nullptr;
  blocks_.emplace_back(static_cast<std::byte*>(memory));
  return blocks_.back().get();
}

void* Arena::allocate(uint32_t size) {
  ++allocations_;
  if (faultApplies(size)) return nullptr;
  // Rounded in 64 bits, which cannot wrap; size 0 still takes one slot, so
  // that every pointer is distinct.
  const uint64_t padded =
      size == 0 ? kAlignment : (uint64_t{size} + kAlignment - 1) & ~uint64_t{kAlignment - 1};
  if (padded > SIZE_MAX) return nullptr;  // only where size_t is 32 bits
  const size_t rounded = static_cast<size_t>(padded);

  std::byte* result;
  if (rounded > kLargeRequest) {
    result = newBlock(rounded);  // the current chunk keeps its free space
    if (result == nullptr) return nullptr;
  } else {
    if (rounded > left_) {
      std::byte* chunk = newBlock(kChunkSize);
      if (chunk == nullptr) return nullptr;
      next_ = chunk;
      left_ = kChunkSize;
    }
    result = next_;
    next_ += rounded;
    left_ -= rounded;
  }
  bytesAllocated_ += size;
  return result;
}

}  // namespace lindec::host
