/*
 * Turns bus phases into a list of level runs, and finally into transitions. Each append, from a
 * single idle to a whole frame, moves a position counted in bit times and extends the runs to the
 * rounded time of that position. Breaks, syncs and bytes are also logged as fields, using times
 * read around the append. Glitches and forced levels are kept aside and laid over the line only
 * when finishing.
 */
#include "synth/waveform_builder.h"

#include <cmath>
#include <stdexcept>

namespace lindec::synth {

namespace {

uint8_t normalized(uint8_t level) {
  return level == kDominant ? kDominant : kRecessive;
}

// The finite check is needed because NaN compares false with everything and would pass the sign
// test alone.
void requireLength(double bits) {
  if (!std::isfinite(bits) || bits < 0) throw std::invalid_argument("bad phase length");
}

void requireBitTime(double bitTimeNs) {
  if (!std::isfinite(bitTimeNs) || bitTimeNs <= 0) throw std::invalid_argument("bad bit time");
}

uint8_t stopLevel(StopBit stop) {
  return stop == StopBit::Dominant ? kDominant : kRecessive;
}

}  // namespace

WaveformBuilder::WaveformBuilder(double bitTimeNs, int64_t startTime)
    : startTime_(startTime), bitTime_(bitTimeNs), anchor_(startTime) {
  requireBitTime(bitTimeNs);
}

void WaveformBuilder::setBitTime(double bitTimeNs) {
  requireBitTime(bitTimeNs);
  // Must come first: now() still needs the old position and bit time to find where the new rate
  // starts.
  anchor_ = now();
  position_ = 0;
  bitTime_ = bitTimeNs;
}

int64_t WaveformBuilder::timeAt(double position) const {
  // Rounds the whole product, not each bit: at 52083.33 ns per bit, position 3 gives 156250, while
  // three rounded bits would add up to 156249.
  return anchor_ + std::llround(position * bitTime_);
}

void WaveformBuilder::appendUntil(uint8_t level, int64_t end) {
  const int64_t begin = runs_.empty() ? startTime_ : runs_.back().end;
  // A phase too short to reach the next nanosecond adds no run, but position_ keeps its fraction,
  // so later phases still count it.
  if (end <= begin) return;
  // Merging equal levels keeps neighbouring runs different, so finish() can treat each boundary as
  // an edge.
  if (!runs_.empty() && runs_.back().level == level) {
    runs_.back().end = end;
  } else {
    runs_.push_back({end, level});
  }
}

void WaveformBuilder::advance(uint8_t level, double bits) {
  requireLength(bits);
  position_ += bits;
  appendUntil(normalized(level), now());
}

WaveformBuilder& WaveformBuilder::idle(double bits) {
  advance(kRecessive, bits);
  return *this;
}

WaveformBuilder& WaveformBuilder::level(uint8_t level, double bits) {
  advance(level, bits);
  return *this;
}

WaveformBuilder& WaveformBuilder::levelFor(uint8_t level, int64_t durationNs) {
  if (durationNs < 0) throw std::invalid_argument("negative duration");
  anchor_ = now() + durationNs;
  position_ = 0;
  appendUntil(normalized(level), anchor_);
  return *this;
}

WaveformBuilder& WaveformBuilder::breakField(double dominantBits, double delimiterBits) {
  // Both lengths are checked before anything is appended, so a bad delimiter does not leave a
  // break behind.
  requireLength(dominantBits);
  requireLength(delimiterBits);
  const int64_t fall = now();
  advance(kDominant, dominantBits);
  fields_.push_back({RenderedField::Kind::Break, fall, now(), 0, StopBit::Recessive});
  advance(kRecessive, delimiterBits);
  return *this;
}

void WaveformBuilder::character(uint8_t value, StopBit stop) {
  advance(kDominant, 1);
  for (int bit = 0; bit < kDataBits; ++bit)
    advance((value >> bit) & 1u, 1);
  advance(stopLevel(stop), 1);
}

WaveformBuilder& WaveformBuilder::syncField() {
  const int64_t fall = now();
  // Taken before character() moves position_, while one bit further is still the end of the start
  // bit.
  const int64_t rise = timeAt(position_ + 1);
  character(kSyncValue, StopBit::Recessive);
  fields_.push_back({RenderedField::Kind::Sync, fall, rise, kSyncValue, StopBit::Recessive});
  return *this;
}

WaveformBuilder& WaveformBuilder::byte(uint8_t value, StopBit stop) {
  const int64_t fall = now();
  character(value, stop);
  fields_.push_back({RenderedField::Kind::Byte, fall, now(), value, stop});
  return *this;
}

WaveformBuilder& WaveformBuilder::header(uint8_t pid) {
  breakField();
  syncField();
  return byte(pid);
}

WaveformBuilder& WaveformBuilder::frame(uint8_t id, std::span<const uint8_t> data,
                                        ChecksumModel model, FrameSpacing spacing) {
  const uint8_t pid = protectedId(id);
  requireLength(spacing.responseSpaceBits);
  requireLength(spacing.interByteSpaceBits);
  header(pid);
  idle(spacing.responseSpaceBits);
  for (const uint8_t value : data) {
    byte(value);
    // The space also follows the last data byte, separating it from the checksum.
    idle(spacing.interByteSpaceBits);
  }
  return byte(linChecksum(model, pid, data));
}

WaveformBuilder& WaveformBuilder::glitch(int64_t time, int64_t widthNs) {
  if (widthNs < 0) throw std::invalid_argument("negative glitch width");
  if (time < startTime_) throw std::out_of_range("glitch before the capture starts");
  if (widthNs > 0) glitches_.push_back({time, time + widthNs});
  return *this;
}

WaveformBuilder& WaveformBuilder::force(int64_t time, int64_t widthNs, uint8_t level) {
  if (widthNs < 0) throw std::invalid_argument("negative glitch width");
  if (time < startTime_) throw std::out_of_range("glitch before the capture starts");
  if (widthNs > 0) forced_.push_back({{time, time + widthNs}, level});
  return *this;
}

std::vector<host::Transition> WaveformBuilder::finish(double trailingIdleBits) {
  // This idle stays in the runs, so each further call lengthens the capture.
  idle(trailingIdleBits);
  std::vector<host::Transition> line;
  line.reserve(runs_.size() + 2);
  line.push_back({startTime_, runs_.empty() ? kRecessive : runs_.front().level});
  for (size_t i = 1; i < runs_.size(); ++i)
    line.push_back({runs_[i - 1].end, runs_[i].level});
  if (!runs_.empty()) line.push_back({runs_.back().end, runs_.back().level});
  if (forced_.empty()) return invertOver(line, glitches_);
  return forceOver(invertOver(line, glitches_), forced_);
}

}  // namespace lindec::synth
