#include "cli/bus_merge.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <string_view>

namespace lindec::cli {

namespace {

constexpr int64_t kNsPerSecond = 1000000000;

// Digits at the start of `text` as a number; nullopt-free: 0 when none.
int64_t leadingInteger(std::string_view text) {
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// "S.FFFFFFFFF" as ns.
int64_t secondsAsNs(std::string_view text) {
  const size_t dot = text.find('.');
  const int64_t seconds = leadingInteger(text);
  if (dot == std::string_view::npos) return seconds * kNsPerSecond;
  int64_t fraction = 0;
  for (size_t i = dot + 1, digits = 0; digits < 9; ++digits, ++i) {
    const int digit = i < text.size() && text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : 0;
    fraction = fraction * 10 + digit;
  }
  return seconds * kNsPerSecond + fraction;
}

int64_t lineTime(std::string_view line) {
  if (!line.empty() && line.front() == '{') {
    for (const char* key : {"\"start\":", "\"time_ns\":"}) {
      const size_t at = line.find(key);
      if (at != std::string_view::npos) return leadingInteger(line.substr(at + std::strlen(key)));
    }
    return INT64_MIN;  // options and log lines: before every record
  }
  if (line.find('.') < line.find_first_of(", ")) return secondsAsNs(line);
  return leadingInteger(line);
}

uint32_t read32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);  // little-endian, as written
  return value;
}

}  // namespace

BusMerger::BusMerger(std::FILE* out, size_t buses)
    : out_(out), held_(buses), nothingBefore_(buses, INT64_MIN), ended_(buses, 0) {}

void BusMerger::push(size_t bus, std::vector<OutputPiece> pieces, int64_t nothingBefore,
                     bool ended) {
  std::lock_guard lock(mutex_);
  for (OutputPiece& piece : pieces)
    held_[bus].push_back(std::move(piece));
  nothingBefore_[bus] = nothingBefore;
  ended_[bus] = ended;
  emitReady();
}

bool BusMerger::ok() const {
  std::lock_guard lock(mutex_);
  return ok_;
}

void BusMerger::emitReady() {
  for (;;) {
    // The bus whose next piece is earliest; the lower bus at a tie.
    size_t best = held_.size();
    for (size_t k = 0; k < held_.size(); ++k) {
      if (held_[k].empty()) continue;
      if (best == held_.size() || held_[k].front().time < held_[best].front().time) best = k;
    }
    if (best == held_.size()) return;
    const int64_t time = held_[best].front().time;
    // A bus with nothing held may still send a piece as early, unless it
    // has said it sends nothing before a later time (or before this one,
    // when it comes after the chosen bus).
    for (size_t k = 0; k < held_.size(); ++k) {
      if (k == best || !held_[k].empty() || ended_[k]) continue;
      const int64_t bound = nothingBefore_[k];
      if (bound < time || (bound == time && k < best)) return;
    }
    const std::string& bytes = held_[best].front().bytes;
    if (ok_ && std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) ok_ = false;
    held_[best].pop_front();
  }
}

std::vector<OutputPiece> linePieces(const std::string& text) {
  std::vector<OutputPiece> pieces;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + begin, end - begin);
    pieces.push_back({lineTime(line), std::string(line)});
    begin = end;
  }
  return pieces;
}

std::vector<OutputPiece> pcapngPieces(const std::string& blocks) {
  // Block type, total length, then (enhanced packet block) the interface
  // and the timestamp's high and low words.
  constexpr size_t kTimeHigh = 12, kTimeLow = 16, kHeader = 20;
  std::vector<OutputPiece> pieces;
  size_t at = 0;
  while (at + kHeader <= blocks.size()) {
    const uint32_t length = read32(blocks, at + 4);
    if (length < kHeader || at + length > blocks.size()) break;
    const uint64_t time = (static_cast<uint64_t>(read32(blocks, at + kTimeHigh)) << 32) |
                          read32(blocks, at + kTimeLow);
    pieces.push_back({static_cast<int64_t>(time), blocks.substr(at, length)});
    at += length;
  }
  return pieces;
}

}  // namespace lindec::cli
