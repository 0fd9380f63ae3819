// A FILE that writes into memory, for the writers that put out to a FILE
// when their output is wanted as a string.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lindec::cli {

class MemoryFile {
 public:
  MemoryFile() : file_(open_memstream(&data_, &size_)) {}
  ~MemoryFile() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(data_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::FILE* get() { return file_; }
  // Closes the file and moves what it holds to the end of *out.
  void drainInto(std::string* out) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (data_ != nullptr) out->append(data_, size_);
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

}  // namespace lindec::cli
