// Finds the samples where one bit of packed logic samples changes, or each
// of several bits in one pass: the inner loop of the sigrok session reader,
// so it skips unchanged stretches a 64-bit word (and several words) at a
// time.
#pragma once

#include <array>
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
  friend class MultiBitScanner;

  // The changes within the word at byte offset `at`, given `ref`, the word
  // of samples that change nothing; answers that word after them. By value,
  // so that it stays in a register while changes are appended.
  uint64_t scanWord(const uint8_t* data, size_t at, uint64_t ref,
                    std::vector<size_t>* changes) const;
  void scanBytewise(const uint8_t* data, size_t from, size_t count, uint8_t* level,
                    std::vector<size_t>* changes) const;

  unsigned unitsize_;
  unsigned byte_;   // byte of the bit within a sample
  unsigned shift_;  // bit within that byte
  // Word path, when unitsize divides 8: the bit in every sample of a word.
  bool wordPath_;
  uint64_t laneMask_ = 0;
};

// Several bits of the same samples, each as its own BitScanner finds it,
// in one pass: a stretch where none of them changes is skipped once for
// all, which is most of a capture of several buses.
class MultiBitScanner {
 public:
  static constexpr size_t kMaxBits = 64;

  // Distinct bits, at most kMaxBits, each below 8 * unitsize.
  MultiBitScanner(unsigned unitsize, const std::vector<unsigned>& bits);

  size_t bits() const { return scanners_.size(); }
  const BitScanner& bit(size_t b) const { return scanners_[b]; }

  // As BitScanner::scan for each bit b: levels[b] its level before the
  // samples, its changes appended to (*changes)[b] (sized to bits()).
  void scan(const uint8_t* data, size_t count, uint8_t* levels,
            std::vector<std::vector<size_t>>* changes) const;

 private:
  std::vector<BitScanner> scanners_;
  bool wordPath_;
  uint64_t mask_ = 0;  // every bit's lanes
  unsigned sampleBits_ = 8;
  std::array<uint8_t, kMaxBits> laneOfBit_{};  // the scanner of each bit of a sample
};

}  // namespace lindec::capture
