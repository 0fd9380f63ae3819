// Memory the host hands the plug-in: never freed before the arena dies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lindec::host {

// A bump allocator over chunked blocks. Every pointer it returns is aligned
// to kAlignment, distinct from every other (also for size 0) and valid until
// the arena is destroyed. Exhaustion, whether real or injected, answers null.
//
// Fault injection counts allocate() calls from 1 since the arena was made;
// the faults set are independent and any one of them fails a call.
class Arena {
 public:
  static constexpr size_t kAlignment = 16;

  Arena();
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Null when the memory is exhausted or a fault applies to this call; never
  // throws. Any size the allocate slot can ask for is served.
  void* allocate(uint32_t size);

  // Only call `n` fails.
  void failAllocation(uint64_t n) { failNth_ = n; }
  // Call `n` and every later call fail.
  void failFrom(uint64_t n) { failFrom_ = n; }
  // A call fails when it would take bytesAllocated() above `bytes`.
  void failAfterBytes(uint64_t bytes) { byteLimit_ = bytes; }
  void clearFaults();

  // Calls made, failed ones included.
  uint64_t allocations() const { return allocations_; }
  // Bytes requested by the calls that succeeded.
  uint64_t bytesAllocated() const { return bytesAllocated_; }

 private:
  struct BlockDeleter {
    void operator()(std::byte* block) const;
  };
  using Block = std::unique_ptr<std::byte[], BlockDeleter>;

  bool faultApplies(uint32_t size) const;
  std::byte* newBlock(size_t size);

  std::vector<Block> blocks_;
  std::byte* next_ = nullptr;  // free space of the current chunk
  size_t left_ = 0;
  uint64_t allocations_ = 0;
  uint64_t bytesAllocated_ = 0;
  std::optional<uint64_t> failNth_;
  std::optional<uint64_t> failFrom_;
  std::optional<uint64_t> byteLimit_;
};

}  // namespace lindec::host
