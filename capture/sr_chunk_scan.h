// One logic chunk of a session turned into the changes of one bit, or of
// several in the same pass over the inflated samples. Chunks
// are independent deflate streams, so this is the part of reading a session
// that runs on many threads; the reader stitches the chunks in order.
#pragma once

#include <isa-l/igzip_lib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "capture/bit_scanner.h"
#include "capture/sr_archive.h"
#include "capture/sr_metadata.h"

namespace lindec::capture {

// The samples of one chunk, as where the bit changes.
struct ChunkChanges {
  // A gap that does not fit 32 bits is this mark, then its low and high halves.
  static constexpr uint32_t kWideGap = 0xFFFFFFFF;

  uint64_t samples = 0;
  uint8_t firstLevel = 0;  // of its first sample (when it has samples)
  uint8_t lastLevel = 0;   // of its last sample
  uint64_t changes = 0;    // samples whose bit differs from the sample before, within the chunk
  // Each change as its distance in samples from the one before (the first
  // from the chunk's first sample): 4 bytes a change, so that a whole
  // capture's changes can wait for the transition list to be sized exactly.
  std::vector<uint32_t> gaps;
  std::string error;  // set when the chunk could not be read; names the file and entry
  // The same for each further bit scanned (samples and all; error unset).
  std::vector<ChunkChanges> more;

  // Calls visit(i) for the index i within the chunk of each change, in order.
  template <class Visit>
  void forEachChange(Visit&& visit) const {
    uint64_t at = 0;
    for (size_t g = 0; g < gaps.size(); ++g) {
      uint64_t gap = gaps[g];
      if (gap == kWideGap) {
        gap = gaps[g + 1] | (uint64_t{gaps[g + 2]} << 32);
        g += 2;
      }
      at += gap;
      visit(at);
    }
  }
};

// Reads chunks of one session and scans each for one bit, or several in one
// pass over each window of inflated samples, so the chunk is inflated and
// walked once whatever the bits. One scanner per
// thread: each opens the archive for itself, since a libzip archive must
// not be read from two threads at once.
class ChunkScanner {
 public:
  ChunkScanner(std::string path, const SessionLayout& layout, unsigned bit)
      : ChunkScanner(std::move(path), layout, std::vector<unsigned>{bit}) {}
  // The first bit's changes are the chunk's own, the others' in its `more`.
  ChunkScanner(std::string path, const SessionLayout& layout, const std::vector<unsigned>& bits);
  ChunkScanner(const ChunkScanner&) = delete;
  ChunkScanner& operator=(const ChunkScanner&) = delete;

  // `progress`, when set, is told the chunk's samples scanned so far after
  // each window, for a reader that scans a long chunk on its own thread.
  ChunkChanges scan(const Chunk& chunk, const std::function<void(uint64_t)>& progress = nullptr);

 private:
  bool inflateEntry(zip_file_t* raw, const Chunk& chunk, ChunkChanges* out);
  bool readEntry(zip_file_t* file, const Chunk& chunk, ChunkChanges* out);
  // Scans the whole samples among the `have` bytes of the window and keeps
  // the bytes of a partial one at its start; answers the bytes kept.
  size_t scanWindow(size_t have, ChunkChanges* out);
  void addChange(size_t b, uint64_t index, ChunkChanges* out);
  std::string where(const Chunk& chunk) const { return path_ + ": " + chunk.name; }

  const std::string path_;
  const unsigned unit_;
  const MultiBitScanner scanner_;
  Archive zip_;
  std::vector<uint8_t> window_;                 // inflated samples, whole samples at a time
  std::vector<uint8_t> input_;                  // raw bytes of the entry
  std::vector<size_t> found_;                   // changes of one window, of one bit
  std::vector<std::vector<size_t>> foundBits_;  // the same, of several
  inflate_state inflater_;
  std::vector<uint8_t> level_;        // of the last sample scanned, a bit
  std::vector<uint64_t> lastChange_;  // index of the latest change (0 before any), a bit
  std::vector<size_t> lastGaps_;      // of the chunk scanned before, a bit
  const std::function<void(uint64_t)>* progress_ = nullptr;  // of the scan under way
};

}  // namespace lindec::capture
