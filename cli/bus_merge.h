// The outputs of several buses' streams merged into one in time order: each
// bus hands on its windows' output in its own order, cut into pieces (a
// line, a pcapng block) with their times, and a piece goes out once no bus
// can still send an earlier one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace lindec::cli {

struct OutputPiece {
  int64_t time;  // where the record it shows starts
  std::string bytes;
};

class BusMerger {
 public:
  BusMerger(std::FILE* out, size_t buses);

  // From bus `bus`, in its order: the pieces of its next window, and the
  // time before which it will send nothing more; `ended` with its last
  // pieces. Pieces of several buses go out by time, those of one bus in the
  // order it gave them; at equal times the lower bus comes first. Any thread.
  void push(size_t bus, std::vector<OutputPiece> pieces, int64_t nothingBefore, bool ended = false);
  // False once a write failed.
  bool ok() const;

 private:
  void emitReady();

  std::FILE* out_;
  mutable std::mutex mutex_;
  std::vector<std::deque<OutputPiece>> held_;
  std::vector<int64_t> nothingBefore_;
  std::vector<char> ended_;
  bool ok_ = true;
};

// The lines of `text` as pieces, each with the time its line starts with:
// seconds ("1.234567890", the text views), or a JSON record's "start" or
// "time_ns", or a CSV row's first field in ns.
std::vector<OutputPiece> linePieces(const std::string& text);

// The blocks of a pcapng stream of enhanced packet blocks, each with its
// timestamp (nanoseconds).
std::vector<OutputPiece> pcapngPieces(const std::string& blocks);

}  // namespace lindec::cli
