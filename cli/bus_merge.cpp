#include "cli/bus_merge.h"

#include <cerrno>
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

void BusMerger::push(size_t bus, OutputPieces pieces, int64_t nothingBefore, bool ended) {
  std::lock_guard lock(mutex_);
  if (!pieces.times.empty()) held_[bus].push_back({std::move(pieces), 0});
  nothingBefore_[bus] = nothingBefore;
  ended_[bus] = ended;
  emitReady();
}

bool BusMerger::ok() const {
  std::lock_guard lock(mutex_);
  return ok_;
}

int BusMerger::writeErrno() const {
  std::lock_guard lock(mutex_);
  return writeErrno_;
}

bool BusMerger::nextTime(size_t k, int64_t* time) const {
  if (held_[k].empty()) return false;
  const Held& front = held_[k].front();
  *time = front.pieces.times[front.next];
  return true;
}

void BusMerger::emitReady() {
  for (;;) {
    // The bus whose next piece is earliest; the lower bus at a tie.
    size_t best = held_.size();
    int64_t time = 0;
    for (size_t k = 0; k < held_.size(); ++k) {
      int64_t t = 0;
      if (nextTime(k, &t) && (best == held_.size() || t < time)) {
        best = k;
        time = t;
      }
    }
    if (best == held_.size()) return;
    // A bus with nothing held may still send a piece as early, unless it
    // has said it sends nothing before a later time (or before this one,
    // when it comes after the chosen bus), or has ended.
    int64_t until = INT64_MAX;  // how far the chosen bus may run on
    size_t untilBus = held_.size();
    for (size_t k = 0; k < held_.size(); ++k) {
      if (k == best) continue;
      int64_t bound = 0;
      if (!nextTime(k, &bound)) {
        if (ended_[k]) continue;
        bound = nothingBefore_[k];
        if (bound < time || (bound == time && k < best)) return;
      }
      if (bound < until || (bound == until && k < untilBus)) {
        until = bound;
        untilBus = k;
      }
    }
    // The chosen bus's pieces up to `until` go out in one write.
    Held& front = held_[best].front();
    const size_t from = front.next;
    size_t to = from;
    while (to < front.pieces.times.size()) {
      const int64_t t = front.pieces.times[to];
      if (t > until || (t == until && best > untilBus)) break;
      ++to;
    }
    const size_t begin = from == 0 ? 0 : front.pieces.ends[from - 1];
    const size_t end = front.pieces.ends[to - 1];
    if (ok_ &&
        std::fwrite(front.pieces.bytes.data() + begin, 1, end - begin, out_) != end - begin) {
      ok_ = false;
      writeErrno_ = errno;
    }
    front.next = to;
    if (front.next == front.pieces.times.size()) held_[best].pop_front();
  }
}

OutputPieces linePieces(std::string text) {
  OutputPieces pieces;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    end = end == std::string::npos ? text.size() : end + 1;
    pieces.times.push_back(lineTime(std::string_view(text.data() + begin, end - begin)));
    pieces.ends.push_back(end);
    begin = end;
  }
  pieces.bytes = std::move(text);
  return pieces;
}

OutputPieces pcapngPieces(std::string blocks) {
  // Block type, total length, then (enhanced packet block) the interface
  // and the timestamp's high and low words.
  constexpr size_t kTimeHigh = 12, kTimeLow = 16, kHeader = 20;
  OutputPieces pieces;
  size_t at = 0;
  while (at + kHeader <= blocks.size()) {
    const uint32_t length = read32(blocks, at + 4);
    if (length < kHeader || at + length > blocks.size()) break;
    const uint64_t time = (static_cast<uint64_t>(read32(blocks, at + kTimeHigh)) << 32) |
                          read32(blocks, at + kTimeLow);
    pieces.times.push_back(static_cast<int64_t>(time));
    at += length;
    pieces.ends.push_back(at);
  }
  blocks.resize(at);
  pieces.bytes = std::move(blocks);
  return pieces;
}

}  // namespace lindec::cli
