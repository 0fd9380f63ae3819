/*
 * Samples the lines' transitions at a fixed rate and writes them as packed words. One pass over
 * the sample index computes each sample's time, moves a cursor per line up to it and packs the
 * levels into a word. The words gather in a block buffer that is written and flushed when full;
 * pacing and the stop callback act only at those block borders. A partly filled block goes out
 * after the loop.
 */
#include "capture/raw_writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace lindec::capture {

namespace {

constexpr uint64_t kNsPerSecond = 1000000000;
constexpr uint64_t kBlocksPerSecond = 1000;

// The time of sample i: floor(i * 1e9 / rate), exact at any length.
int64_t sampleTime(uint64_t i, uint64_t rate) {
  return static_cast<int64_t>(static_cast<unsigned __int128>(i) * kNsPerSecond / rate);
}

}  // namespace

bool writeRawSamples(std::FILE* out, const std::vector<NamedLine>& lines,
                     const RawWriteOptions& options, std::string* error) {
  if (options.samplerateHz == 0 || options.unitsize < 1 || options.unitsize > 8 ||
      lines.size() > 8 * options.unitsize) {
    *error = "a raw stream holds 8 lines a byte of its unitsize (1 to 8)";
    return false;
  }
  int64_t period = 0;  // the lines' length: one repetition
  for (const NamedLine& line : lines)
    if (!line.transitions.empty()) period = std::max(period, line.transitions.back().time);
  if (period <= 0) {
    *error = "the lines hold no time to write";
    return false;
  }
  // At 1 MHz the default is 1000000 / 1000 = 1000 samples; below 1 kHz the quotient is 0, and the
  // floor of 1 keeps the block from being empty.
  const uint64_t block = options.blockSamples > 0
                             ? options.blockSamples
                             : std::max<uint64_t>(1, options.samplerateHz / kBlocksPerSecond);
  std::vector<size_t> next(lines.size(), 0);
  // A line counts as high until its first transition, and one without transitions stays high
  // throughout.
  std::vector<uint8_t> level(lines.size(), 1);
  std::vector<uint8_t> bytes;
  bytes.reserve(block * options.unitsize);
  const auto started = std::chrono::steady_clock::now();
  int64_t repetitionStart = 0;
  for (uint64_t i = 0;; ++i) {
    int64_t t = sampleTime(i, options.samplerateHz);
    // The comparison is strict, so a sample exactly at the last transition's time still belongs to
    // this repetition.
    if (t - repetitionStart > period) {
      if (!options.repeat) break;
      // The next repetition starts where this one ended, afresh.
      repetitionStart += period;
      std::fill(next.begin(), next.end(), 0);
    }
    const int64_t local = t - repetitionStart;
    uint64_t word = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
      const auto& transitions = lines[k].transitions;
      // When several transitions fall between two samples, the last one sets the level and the
      // shorter pulses vanish.
      while (next[k] < transitions.size() && transitions[next[k]].time <= local)
        level[k] = transitions[next[k]++].level != 0 ? 1 : 0;
      word |= static_cast<uint64_t>(level[k]) << k;
    }
    for (unsigned b = 0; b < options.unitsize; ++b)
      bytes.push_back(static_cast<uint8_t>(word >> (8 * b)));
    if (bytes.size() < block * options.unitsize) continue;
    if (options.realtime) {
      // The deadline counts from the common start, not from the block before, so delays do not add
      // up.
      std::this_thread::sleep_until(started + std::chrono::nanoseconds(t));
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fflush(out) != 0) {
      if (errno == EPIPE && options.repeat) return true;  // the reader went away
      *error = std::string("cannot write the stream: ") + std::strerror(errno);
      return false;
    }
    bytes.clear();
    if (options.stop && options.stop()) return true;
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
    *error = std::string("cannot write the stream: ") + std::strerror(errno);
    return false;
  }
  return std::fflush(out) == 0;
}

}  // namespace lindec::capture
