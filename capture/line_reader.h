// Reads a text file line by line through a fixed buffer, counting lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/live_input.h"

namespace lindec::capture {

class LineReader {
 public:
  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  // False with *error naming the file when it cannot be opened. `progress`
  // (may be empty) is called with bytes read and file size at each refill.
  bool open(const std::string& path, std::function<void(uint64_t, uint64_t)> progress,
            std::string* error);

  // The next line without its line end (`\n` or `\r\n`), valid until the
  // next call. False at the end of the file or when reading fails (then
  // failed() is true).
  bool next(std::string_view* line);

  // Reads the file as a live input from here on (live_input.h): a refill
  // takes what has arrived, and the end of a growing file is waited out.
  void readLive(std::function<bool()> stop);
  // Reads of the file so far, and whether a whole line waits in the buffer:
  // a live reader stops where the next line would need another read.
  uint64_t refills() const { return refills_; }
  bool hasLine() const;
  bool caughtUp() const { return live_ && live_->caughtUp(); }

  // The number of the line next() returned last, from 1.
  uint64_t lineNumber() const { return lineNumber_; }
  bool failed() const { return failed_; }

 private:
  bool refill();

  std::FILE* file_ = nullptr;
  std::vector<char> buffer_;
  size_t begin_ = 0;  // first unread byte in buffer_
  size_t end_ = 0;    // one past the last valid byte
  bool eof_ = false;
  bool failed_ = false;
  uint64_t lineNumber_ = 0;
  uint64_t bytesRead_ = 0;
  uint64_t fileSize_ = 0;
  uint64_t refills_ = 0;
  std::optional<LiveInput> live_;
  std::function<void(uint64_t, uint64_t)> progress_;
};

}  // namespace lindec::capture
