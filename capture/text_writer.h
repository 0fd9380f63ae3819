// Writes a text file through a buffer, reporting failures with the path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace lindec::capture {

class TextWriter {
 public:
  TextWriter() = default;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter();

  bool open(const std::string& path, std::string* error);
  void put(std::string_view text);
  void putInt(int64_t value);
  // Flushes and closes; false with *error when any write failed.
  bool close(std::string* error);

 private:
  void flush();

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string buffer_;
  bool failed_ = false;
  int errno_ = 0;  // of the first failure
};

}  // namespace lindec::capture
