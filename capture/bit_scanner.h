// Finds the samples where one bit of packed logic samples changes: the
// inner loop of the sigrok session reader, so it skips unchanged stretches
// a 64-bit word (and several words) at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lindec::capture {

class BitScanner {
 public:
  // Samples of `unitsize` bytes (1..8), little-endian; `bit` < 8 * unitsize.
  BitScanner(unsigned unitsize, unsigned bit);

  // The bit of sample `index` of `data`.
  uint8_t bitOf(const uint8_t* data, size_t index) const {
    return (data[index * unitsize_ + byte_] >> shift_) & 1;
  }

  // Scans `count` samples at `data`. `*level` is the bit before them; each
  // sample where it differs is appended to `changes` (as its index in
  // `data`) and becomes the new `*level`. Consecutive changes alternate.
  void scan(const uint8_t* data, size_t count, uint8_t* level, std::vector<size_t>* changes) const;

 private:
  void scanBytewise(const uint8_t* data, size_t from, size_t count, uint8_t* level,
                    std::vector<size_t>* changes) const;

  unsigned unitsize_;
  unsigned byte_;   // byte of the bit within a sample
  unsigned shift_;  // bit within that byte
  // Word path, when unitsize divides 8: the bit in every sample of a word.
  bool wordPath_;
  uint64_t laneMask_ = 0;
};

}  // namespace lindec::capture
