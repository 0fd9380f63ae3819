#include "capture/bit_scanner.h"

#include <algorithm>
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
  sampleBits_ = 8 * unitsize;
  for (size_t b = 0; b < bits.size(); ++b)
    laneOfBit_[bits[b]] = static_cast<uint8_t>(b);
}

void MultiBitScanner::scan(const uint8_t* data, size_t count, uint8_t* levels,
                           std::vector<std::vector<size_t>>* changes) const {
  const size_t n = scanners_.size();
  if (!wordPath_) {
    for (size_t b = 0; b < n; ++b)
      scanners_[b].scanBytewise(data, 0, count, &levels[b], &(*changes)[b]);
    return;
  }
  // Each sample against the one before it: a word's samples shifted up by
  // one, the last sample of the word before coming in at the bottom. A set
  // bit of a chosen lane is a change of that bit at that sample, so a word
  // costs a few operations whatever the number of bits, and each change one
  // step more.
  const unsigned unit = scanners_.front().unitsize_;
  const unsigned top = 64 - sampleBits_;  // where a word's last sample begins
  const size_t bytes = count * unit;
  uint64_t before = 0;  // the sample before, in the last sample's place
  for (size_t b = 0; b < n; ++b)
    if (levels[b]) before |= uint64_t{1} << (top + scanners_[b].byte_ * 8 + scanners_[b].shift_);
  const auto diff = [&](uint64_t w, uint64_t prev) {
    const uint64_t shifted = sampleBits_ == 64 ? 0 : w << sampleBits_;
    return (w ^ (shifted | (prev >> top))) & mask_;
  };
  // On the word path a sample is 1, 2, 4 or 8 bytes: shifts, not divisions,
  // for each change.
  const unsigned unitShift = static_cast<unsigned>(std::countr_zero(unit));
  const unsigned sampleShift = unitShift + 3;
  const auto record = [&](size_t at, uint64_t changed) {
    while (changed) {
      const unsigned pos = static_cast<unsigned>(std::countr_zero(changed));
      changed &= changed - 1;
      (*changes)[laneOfBit_[pos & (sampleBits_ - 1)]].push_back((at >> unitShift) +
                                                                (pos >> sampleShift));
    }
  };
  // The words with a change are gathered first, a stretch at a time, each
  // word stored and the count moved on only when it changed: with several
  // busy buses a change is in about every other stretch of 32 samples, and a
  // branch on it would be mispredicted as often.
  constexpr size_t kStretchWords = 256;
  uint64_t diffs[kStretchWords];
  uint32_t places[kStretchWords];
  size_t at = 0;
  while (at + 8 <= bytes) {
    const size_t words = std::min(kStretchWords, (bytes - at) / 8);
    size_t changed = 0;
    for (size_t w = 0; w < words; ++w) {
      const uint64_t word = load(data + at + 8 * w);
      diffs[changed] = diff(word, before);
      places[changed] = static_cast<uint32_t>(w);
      changed += diffs[changed] != 0;
      before = word;
    }
    for (size_t i = 0; i < changed; ++i)
      record(at + 8 * places[i], diffs[i]);
    at += 8 * words;
  }
  for (size_t b = 0; b < n; ++b) {
    const BitScanner& s = scanners_[b];
    if (at > 0) levels[b] = (before >> (top + s.byte_ * 8 + s.shift_)) & 1;
    s.scanBytewise(data, at / unit, count, &levels[b], &(*changes)[b]);
  }
}

}  // namespace lindec::capture
