/*
 * Turns one chunk of a session into the gaps between changes, for one bit or several at once.
 * scan() fills a fixed window again and again, either by inflating the raw entry with ISA-L or by
 * reading it through libzip. scanWindow() finds the changes in each fill, passes them to
 * addChange() and moves a partial sample to the front for the next fill. Levels, change positions
 * and gap counts are kept in the scanner between these calls, so one scanner works on one chunk at
 * a time.
 */
#include "capture/sr_chunk_scan.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace lindec::capture {

namespace {

// A chunk's gaps are reserved for this much more than the chunk before
// had, so that they rarely grow by copying, and given back when they came
// out this much under.
constexpr size_t kGapsSlackDiv = 8;

// Room for about `expected` gaps; a first chunk grows as it goes.
void reserveGaps(ChunkChanges* bit, size_t expected) {
  // After a chunk with 800 gaps this reserves 900.
  if (expected > 0) bit->gaps.reserve(expected + expected / kGapsSlackDiv);
}

// The gaps' unused room given back when it is more than the slack, since a
// reader may hold many scanned chunks.
void fitGaps(ChunkChanges* bit) {
  // The 1 lets a tiny list keep one spare place. With 800 gaps up to 101 unused places stay, so an
  // exact reservation of 900 is not copied again.
  if (bit->gaps.capacity() - bit->gaps.size() > bit->gaps.size() / kGapsSlackDiv + 1)
    bit->gaps.shrink_to_fit();
}

// Small enough to stay in a core's own cache while it is scanned.
constexpr size_t kWindowBytes = size_t{256} << 10;
constexpr size_t kInputBytes = size_t{64} << 10;

const char* inflateProblem(int code) {
  switch (code) {
    case ISAL_INVALID_BLOCK:
      return "invalid deflate block";
    case ISAL_INVALID_SYMBOL:
      return "invalid deflate symbol";
    case ISAL_INVALID_LOOKBACK:
      return "invalid back-reference distance";
    case ISAL_NEED_DICT:
      return "needs a preset dictionary";
    default:
      return "damaged deflate data";
  }
}

}  // namespace

// The window is cut to a whole number of samples, so a full one leaves no partial sample: at
// unitsize 3 it is 87381 * 3 = 262143 bytes.
ChunkScanner::ChunkScanner(std::string path, const SessionLayout& layout,
                           const std::vector<unsigned>& bits)
    : path_(std::move(path)),
      unit_(layout.unitsize),
      scanner_(layout.unitsize, bits),
      window_(kWindowBytes / layout.unitsize * layout.unitsize),
      input_(kInputBytes),
      foundBits_(bits.size()),
      level_(bits.size()),
      lastChange_(bits.size()),
      lastGaps_(bits.size()) {}

ChunkChanges ChunkScanner::scan(const Chunk& chunk, const std::function<void(uint64_t)>& progress) {
  ChunkChanges out;
  progress_ = progress ? &progress : nullptr;
  // The archive is opened by the first scan and stays open for the later chunks.
  if (!zip_ && !openArchive(path_, &zip_, &out.error)) return out;
  std::fill(level_.begin(), level_.end(), 0);
  std::fill(lastChange_.begin(), lastChange_.end(), 0);
  // Needs at least one bit, since the count is unsigned and 0 - 1 would wrap.
  out.more.resize(scanner_.bits() - 1);
  for (size_t b = 0; b < scanner_.bits(); ++b)
    reserveGaps(b == 0 ? &out : &out.more[b - 1], lastGaps_[b]);
  // Plain deflate entries are fetched still compressed and inflated here; libzip decodes stored,
  // encrypted and other ones.
  const bool ownInflater = chunk.method == ZIP_CM_DEFLATE && !chunk.encrypted;
  Entry f(zip_fopen_index(zip_.get(), chunk.index, ownInflater ? ZIP_FL_COMPRESSED : 0));
  if (!f) {
    out.error = where(chunk) + ": cannot open: " + zip_strerror(zip_.get());
    return out;
  }
  // A chunk that fails midway goes back with the samples and gaps found so far, so its error has
  // to be looked at first.
  if (ownInflater ? !inflateEntry(f.get(), chunk, &out) : !readEntry(f.get(), chunk, &out)) {
    return out;
  }
  out.lastLevel = level_[0];
  // Counts entries of the list, not changes, as a wide gap takes three.
  lastGaps_[0] = out.gaps.size();
  fitGaps(&out);
  for (size_t b = 1; b < scanner_.bits(); ++b) {
    ChunkChanges& bit = out.more[b - 1];
    // scanWindow() counts samples only in the first bit's record.
    bit.samples = out.samples;
    bit.lastLevel = level_[b];
    lastGaps_[b] = bit.gaps.size();
    fitGaps(&bit);
  }
  return out;
}

bool ChunkScanner::inflateEntry(zip_file_t* raw, const Chunk& chunk, ChunkChanges* out) {
  isal_inflate_init(&inflater_);
  inflater_.crc_flag = ISAL_GZIP_NO_HDR;  // the zip CRC-32 of the output, as it goes
  bool inputEnded = false;
  size_t have = 0;
  uint64_t produced = 0;
  for (;;) {
    // Refilled only once it is used up, because each read overwrites the buffer from its start.
    if (inflater_.avail_in == 0 && !inputEnded) {
      const zip_int64_t n = zip_fread(raw, input_.data(), input_.size());
      if (n < 0) {
        out->error = where(chunk) + ": cannot read: " + zip_file_strerror(raw);
        return false;
      }
      // The end of the input does not end the loop: the inflater may still hold output that did
      // not fit the window.
      inputEnded = n == 0;
      inflater_.next_in = input_.data();
      inflater_.avail_in = static_cast<uint32_t>(n);
    }
    inflater_.next_out = window_.data() + have;
    inflater_.avail_out = static_cast<uint32_t>(window_.size() - have);
    const int code = isal_inflate(&inflater_);
    // ISAL_NEED_DICT is a positive code, so the test for negative ones would miss it.
    if (code < 0 || code == ISAL_NEED_DICT) {
      out->error = where(chunk) + ": cannot inflate: " + inflateProblem(code);
      return false;
    }
    const size_t made = window_.size() - have - inflater_.avail_out;
    produced += made;
    // Tested before the window is scanned, so a stream that runs too long stops here instead of
    // adding changes without bound.
    if (produced > chunk.bytes) {
      out->error = where(chunk) + ": inflates to more than the " + std::to_string(chunk.bytes) +
                   " bytes the archive gives";
      return false;
    }
    have = scanWindow(have + made, out);
    if (inflater_.block_state == ISAL_BLOCK_FINISH) break;
    // With no input left and nothing made, another round could not get further and the loop would
    // never end.
    if (inputEnded && inflater_.avail_in == 0 && made == 0) {
      out->error = where(chunk) + ": compressed data ends early (truncated archive?)";
      return false;
    }
  }
  if (produced != chunk.bytes) {
    out->error = where(chunk) + ": inflates to " + std::to_string(produced) + " bytes, not the " +
                 std::to_string(chunk.bytes) + " the archive gives";
    return false;
  }
  if (chunk.crc && inflater_.crc != *chunk.crc) {
    out->error = where(chunk) + ": CRC mismatch: the entry is damaged";
    return false;
  }
  if (have != 0) {
    out->error = where(chunk) + ": ends inside a sample of unitsize " + std::to_string(unit_);
    return false;
  }
  return true;
}

bool ChunkScanner::readEntry(zip_file_t* file, const Chunk& chunk, ChunkChanges* out) {
  size_t have = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file, window_.data() + have, window_.size() - have);
    if (n < 0) {
      out->error = where(chunk) + ": cannot read: " + zip_file_strerror(file);
      return false;
    }
    if (n == 0) break;
    have = scanWindow(have + static_cast<size_t>(n), out);
  }
  if (have != 0) {
    out->error = where(chunk) + ": ends inside a sample of unitsize " + std::to_string(unit_);
    return false;
  }
  return true;
}

size_t ChunkScanner::scanWindow(size_t have, ChunkChanges* out) {
  const size_t samples = have / unit_;
  if (samples > 0) {
    const size_t bits = scanner_.bits();
    // Runs only for the chunk's first window that has a whole sample. Seeding the level from
    // sample 0 keeps that sample from counting as a change.
    for (size_t b = 0; b < bits && out->samples == 0; ++b) {
      // The chunk's first sample sets the level; whether it changes the
      // capture's level is for the stitching to say.
      level_[b] = scanner_.bit(b).bitOf(window_.data(), 0);
      (b == 0 ? *out : out->more[b - 1]).firstLevel = level_[b];
    }
    if (bits == 1) {
      found_.clear();
      scanner_.bit(0).scan(window_.data(), samples, &level_[0], &found_);
      for (size_t s : found_)
        addChange(0, out->samples + s, out);
    } else {
      for (std::vector<size_t>& found : foundBits_)
        found.clear();
      // level_ carries each bit's level over from the window before, so a change right at the
      // border between two windows is found.
      scanner_.scan(window_.data(), samples, level_.data(), &foundBits_);
      for (size_t b = 0; b < bits; ++b) {
        for (size_t s : foundBits_[b])
          addChange(b, out->samples + s, b == 0 ? out : &out->more[b - 1]);
      }
    }
    // Raised only after the changes are added, since their indices count from the samples of the
    // earlier windows.
    out->samples += samples;
    if (progress_) (*progress_)(out->samples);
  }
  // With unitsize 2 and 7 bytes, 3 samples use 6 bytes and the last byte moves to the front.
  const size_t used = samples * unit_;
  std::memmove(window_.data(), window_.data() + used, have - used);
  return have - used;
}

void ChunkScanner::addChange(size_t b, uint64_t index, ChunkChanges* out) {
  const uint64_t gap = index - lastChange_[b];
  // Changes at samples 5 and 12 give the gaps 5 and 7.
  lastChange_[b] = index;
  ++out->changes;
  // A gap equal to the mark itself also takes the wide form, so a lone entry can't be mistaken for
  // it. A gap of 2^32 + 5 becomes the mark, 5, 1, which forEachChange() puts together again.
  if (gap < ChunkChanges::kWideGap) {
    out->gaps.push_back(static_cast<uint32_t>(gap));
  } else {
    out->gaps.push_back(ChunkChanges::kWideGap);
    out->gaps.push_back(static_cast<uint32_t>(gap));
    out->gaps.push_back(static_cast<uint32_t>(gap >> 32));
  }
}

}  // namespace lindec::capture
