#include "capture/bit_scanner.h"

#include <bit>
#include <cstring>

namespace lindec::capture {

namespace {

uint64_t load(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace

BitScanner::BitScanner(unsigned unitsize, unsigned bit)
    : unitsize_(unitsize), byte_(bit / 8), shift_(bit % 8) {
  // A little-endian load puts byte k of the word at bits 8k..8k+7, so sample
  // s of the word holds our bit at s * 8 * unitsize + bit.
  wordPath_ = std::endian::native == std::endian::little && 8 % unitsize == 0;
  if (wordPath_) {
    for (unsigned s = 0; s < 8 / unitsize; ++s)
      laneMask_ |= uint64_t{1} << (s * 8 * unitsize + bit);
  }
}

void BitScanner::scanBytewise(const uint8_t* data, size_t from, size_t count, uint8_t* level,
                              std::vector<size_t>* changes) const {
  uint8_t current = *level;
  for (size_t i = from; i < count; ++i) {
    if (bitOf(data, i) != current) {
      current ^= 1;
      changes->push_back(i);
    }
  }
  *level = current;
}

// Inlined into both scan loops: as a call it cost a tenth of a session's read.
[[gnu::always_inline]] inline uint64_t BitScanner::scanWord(const uint8_t* data, size_t at,
                                                            uint64_t ref,
                                                            std::vector<size_t>* changes) const {
  const unsigned bitsPerSample = 8 * unitsize_;
  const uint64_t mask = laneMask_;
  const uint64_t w = load(data + at);
  uint64_t diff = (w ^ ref) & mask;
  while (diff) {
    const unsigned pos = static_cast<unsigned>(std::countr_zero(diff));
    changes->push_back(at / unitsize_ + pos / bitsPerSample);
    ref ^= mask;
    // Only the lanes above this change are left to look at.
    diff = (w ^ ref) & mask & ~((uint64_t{2} << pos) - 1);
  }
  return ref;
}

void BitScanner::scan(const uint8_t* data, size_t count, uint8_t* level,
                      std::vector<size_t>* changes) const {
  if (!wordPath_) {
    scanBytewise(data, 0, count, level, changes);
    return;
  }
  const size_t bytes = count * unitsize_;
  const uint64_t mask = laneMask_;
  uint64_t ref = *level ? mask : 0;  // the word of samples that change nothing
  auto word = [&](size_t at) { ref = scanWord(data, at, ref, changes); };

  size_t at = 0;
  while (at + 32 <= bytes) {
    const uint64_t any = (load(data + at) ^ ref) | (load(data + at + 8) ^ ref) |
                         (load(data + at + 16) ^ ref) | (load(data + at + 24) ^ ref);
    if (any & mask) {
      word(at);
      word(at + 8);
      word(at + 16);
      word(at + 24);
    }
    at += 32;
  }
  for (; at + 8 <= bytes; at += 8)
    word(at);
  *level = ref ? 1 : 0;
  scanBytewise(data, at / unitsize_, count, level, changes);
}

MultiBitScanner::MultiBitScanner(unsigned unitsize, const std::vector<unsigned>& bits) {
  for (unsigned bit : bits)
    scanners_.emplace_back(unitsize, bit);
  wordPath_ = !scanners_.empty() && scanners_.front().wordPath_;
  for (const BitScanner& s : scanners_)
    mask_ |= s.laneMask_;
}

void MultiBitScanner::scan(const uint8_t* data, size_t count, uint8_t* levels,
                           std::vector<std::vector<size_t>>* changes) const {
  const size_t n = scanners_.size();
  if (!wordPath_) {
    for (size_t b = 0; b < n; ++b)
      scanners_[b].scanBytewise(data, 0, count, &levels[b], &(*changes)[b]);
    return;
  }
  const size_t bytes = count * scanners_.front().unitsize_;
  // Each bit's word of samples that change nothing, and all of them at
  // once: the bits' lanes do not overlap.
  uint64_t refs[kMaxBits];
  uint64_t all = 0;
  for (size_t b = 0; b < n; ++b) {
    refs[b] = levels[b] ? scanners_[b].laneMask_ : 0;
    all |= refs[b];
  }
  const auto words = [&](size_t at, size_t count) {
    all = 0;
    for (size_t b = 0; b < n; ++b) {
      for (size_t w = 0; w < count; ++w)
        refs[b] = scanners_[b].scanWord(data, at + 8 * w, refs[b], &(*changes)[b]);
      all |= refs[b];
    }
  };
  size_t at = 0;
  while (at + 32 <= bytes) {
    const uint64_t any = (load(data + at) ^ all) | (load(data + at + 8) ^ all) |
                         (load(data + at + 16) ^ all) | (load(data + at + 24) ^ all);
    if (any & mask_) words(at, 4);
    at += 32;
  }
  for (; at + 8 <= bytes; at += 8) {
    if ((load(data + at) ^ all) & mask_) words(at, 1);
  }
  for (size_t b = 0; b < n; ++b) {
    const BitScanner& s = scanners_[b];
    levels[b] = refs[b] ? 1 : 0;
    s.scanBytewise(data, at / s.unitsize_, count, &levels[b], &(*changes)[b]);
  }
}

}  // namespace lindec::capture
