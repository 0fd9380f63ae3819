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

// A window's output and where its pieces end in it, with their times.
struct OutputPieces {
  std::string bytes;
  std::vector<int64_t> times;  // where the record each piece shows starts
  std::vector<size_t> ends;    // each piece ends there in `bytes`
  void add(int64_t time, std::string_view piece) {
    bytes.append(piece);
    times.push_back(time);
    ends.push_back(bytes.size());
  }
  void append(const OutputPieces& more) {
    const size_t base = bytes.size();
    bytes += more.bytes;
    times.insert(times.end(), more.times.begin(), more.times.end());
    for (size_t end : more.ends)
      ends.push_back(base + end);
  }
};

class BusMerger {
 public:
  BusMerger(std::FILE* out, size_t buses);

  // From bus `bus`, in its order: the pieces of its next window, and the
  // time before which it will send nothing more; `ended` with its last
  // pieces. Pieces of several buses go out by time, those of one bus in the
  // order it gave them; at equal times the lower bus comes first. Any thread.
  void push(size_t bus, OutputPieces pieces, int64_t nothingBefore, bool ended = false);
  // False once a write failed.
  bool ok() const;
  // Why the write failed (errno as it was then; 0 while ok), since later
  // calls on any thread may change errno before the failure is told.
  int writeErrno() const;

 private:
  struct Held {
    OutputPieces pieces;
    size_t next = 0;  // the first piece not written
  };
  // The time of bus k's next piece; false when it holds none.
  bool nextTime(size_t k, int64_t* time) const;
  void emitReady();

  std::FILE* out_;
  mutable std::mutex mutex_;
  std::vector<std::deque<Held>> held_;
  std::vector<int64_t> nothingBefore_;
  std::vector<char> ended_;
  bool ok_ = true;
  int writeErrno_ = 0;
};

// The lines of `text` as pieces, each with the time its line starts with:
// seconds ("1.234567890", the text views), or a JSON record's "start" or
// "time_ns", or a CSV row's first field in ns.
OutputPieces linePieces(std::string text);

// The blocks of a pcapng stream of enhanced packet blocks, each with its
// timestamp (nanoseconds).
OutputPieces pcapngPieces(std::string blocks);

}  // namespace lindec::cli
