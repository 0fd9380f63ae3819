// A file the command writes: it is written under a temporary name in the
// same folder and takes its own name only when complete, so that a failed
// or interrupted run leaves an earlier file as it was, never a truncated one.
// Devices and pipes are written in place.
#pragma once

#include <cstdio>
#include <string>

namespace lindec::cli {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file unless commit() succeeded.
  ~OutputFile();

  // Creates the temporary file beside `path`. False with *error naming
  // `path` when that cannot be done.
  bool open(const std::string& path, std::string* error);
  bool isOpen() const { return file_ != nullptr; }
  std::FILE* file() { return file_; }
  // The name to write under, for a writer that opens the file by name
  // itself (a zip archive): the temporary file, or the device.
  const std::string& writePath() const { return direct_ ? path_ : temporary_; }
  // Flushes, closes and renames the file to its own name. False with
  // *error when any of it failed; the temporary file is then removed.
  bool commit(std::string* error);

 private:
  std::string path_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  bool direct_ = false;  // not a regular file: written in place
};

}  // namespace lindec::cli
