// The word-at-a-time scanner against the obvious sample-by-sample loop.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "capture/bit_scanner.h"

namespace lindec::capture {
namespace {

std::vector<size_t> naiveChanges(const std::vector<uint8_t>& data, unsigned unit, unsigned bit,
                                 uint8_t level) {
  std::vector<size_t> out;
  for (size_t i = 0; i < data.size() / unit; ++i) {
    const uint8_t b = (data[i * unit + bit / 8] >> (bit % 8)) & 1;
    if (b != level) {
      out.push_back(i);
      level = b;
    }
  }
  return out;
}

// Runs of random length (1 sample to a few hundred) on the scanned bit,
// noise on every other bit, so the word path must ignore their changes.
std::vector<uint8_t> samples(unsigned unit, unsigned bit, size_t count, std::mt19937* rng) {
  std::vector<uint8_t> data(count * unit);
  std::uniform_int_distribution<int> byte(0, 255);
  for (uint8_t& b : data)
    b = static_cast<uint8_t>(byte(*rng));
  std::geometric_distribution<size_t> run(0.02);
  uint8_t level = 1;
  for (size_t i = 0; i < count;) {
    const size_t n = 1 + run(*rng);
    for (size_t j = i; j < i + n && j < count; ++j) {
      uint8_t& b = data[j * unit + bit / 8];
      b = static_cast<uint8_t>((b & ~(1u << (bit % 8))) | (level << (bit % 8)));
    }
    i += n;
    level ^= 1;
  }
  return data;
}

TEST(BitScanner, FindsEveryChangeForEveryUnitsizeAndBit) {
  std::mt19937 rng(12345);
  for (unsigned unit = 1; unit <= 8; ++unit) {
    for (unsigned bit : {0u, 1u, 7u, unit * 4, unit * 8 - 1}) {
      if (bit >= unit * 8) continue;
      // Not a multiple of 32 bytes or of 8 samples: the tails are scanned too.
      const std::vector<uint8_t> data = samples(unit, bit, 20011, &rng);
      const BitScanner scanner(unit, bit);
      for (uint8_t start : {0, 1}) {
        std::vector<size_t> changes;
        uint8_t level = start;
        scanner.scan(data.data(), data.size() / unit, &level, &changes);
        const std::vector<size_t> expected = naiveChanges(data, unit, bit, start);
        ASSERT_EQ(changes, expected) << "unitsize " << unit << " bit " << bit;
        const uint8_t last = scanner.bitOf(data.data(), data.size() / unit - 1);
        EXPECT_EQ(level, last);
      }
    }
  }
}

// A reader scans block by block; blocks split at any sample must give the
// same changes as one scan.
TEST(BitScanner, ScanningInPiecesCarriesTheLevel) {
  std::mt19937 rng(99);
  for (unsigned unit : {1u, 2u, 3u}) {
    const unsigned bit = unit * 8 - 2;
    const std::vector<uint8_t> data = samples(unit, bit, 5000, &rng);
    const BitScanner scanner(unit, bit);
    const size_t count = data.size() / unit;
    uint8_t level = scanner.bitOf(data.data(), 0);
    const std::vector<size_t> expected = naiveChanges(data, unit, bit, level);
    std::vector<size_t> all;
    std::uniform_int_distribution<size_t> piece(1, 700);
    for (size_t at = 0; at < count;) {
      const size_t n = std::min(count - at, piece(rng));
      std::vector<size_t> changes;
      scanner.scan(data.data() + at * unit, n, &level, &changes);
      for (size_t c : changes)
        all.push_back(at + c);
      at += n;
    }
    EXPECT_EQ(all, expected) << "unitsize " << unit;
  }
}

// Several bits in one pass: each bit's changes are what it alone gives,
// with runs on every chosen bit (some bits quiet for long stretches, some
// changing inside the same word) and noise on the others.
TEST(MultiBitScanner, EachBitIsWhatItsOwnScanFinds) {
  std::mt19937 rng(4242);
  for (unsigned unit = 1; unit <= 8; ++unit) {
    const std::vector<unsigned> bits = unit == 1
                                           ? std::vector<unsigned>{5, 0, 7}
                                           : std::vector<unsigned>{unit * 8 - 1, 0, unit * 4, 9};
    std::vector<uint8_t> data = samples(unit, bits[0], 9001, &rng);
    // Every further bit takes the runs of a scan of its own.
    for (size_t b = 1; b < bits.size(); ++b) {
      const std::vector<uint8_t> runs = samples(unit, bits[b], 9001, &rng);
      const unsigned byte = bits[b] / 8;
      const uint8_t mask = static_cast<uint8_t>(1u << (bits[b] % 8));
      for (size_t i = 0; i < 9001; ++i) {
        uint8_t& to = data[i * unit + byte];
        to = static_cast<uint8_t>((to & ~mask) | (runs[i * unit + byte] & mask));
      }
    }
    const MultiBitScanner scanner(unit, bits);
    const std::vector<uint8_t> start = {0, 1, 1, 0};
    // In one scan, and in pieces of any length that carry the levels on, as
    // a reader's windows do.
    for (size_t most : {size_t{9001}, size_t{1}, size_t{37}, size_t{700}}) {
      std::vector<uint8_t> levels = start;
      std::vector<std::vector<size_t>> changes(bits.size());
      std::uniform_int_distribution<size_t> piece(1, most);
      for (size_t at = 0; at < 9001;) {
        const size_t count = std::min<size_t>(9001 - at, piece(rng));
        std::vector<std::vector<size_t>> found(bits.size());
        scanner.scan(data.data() + at * unit, count, levels.data(), &found);
        for (size_t b = 0; b < bits.size(); ++b)
          for (size_t c : found[b])
            changes[b].push_back(at + c);
        at += count;
      }
      for (size_t b = 0; b < bits.size(); ++b) {
        EXPECT_EQ(changes[b], naiveChanges(data, unit, bits[b], start[b]))
            << "unitsize " << unit << " bit " << bits[b] << " pieces up to " << most;
        EXPECT_EQ(levels[b], scanner.bit(b).bitOf(data.data(), 9000));
      }
    }
  }
}

}  // namespace
}  // namespace lindec::capture
