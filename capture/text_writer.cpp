/*
 * Gathers text in memory and hands it to stdio once 64 KiB or more have collected. A failed write
 * is remembered rather than reported, so callers open(), put() freely and learn the outcome from
 * close().
 */
#include "capture/text_writer.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace lindec::capture {

namespace {
constexpr size_t kFlushAt = 64 * 1024;
}

TextWriter::~TextWriter() {
  if (file_) std::fclose(file_);
}

bool TextWriter::open(const std::string& path, std::string* error) {
  path_ = path;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    *error = path + ": cannot create: " + std::strerror(errno);
    return false;
  }
  buffer_.reserve(kFlushAt + 64);
  return true;
}

void TextWriter::put(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= kFlushAt) flush();
}

void TextWriter::putInt(int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  put(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

void TextWriter::flush() {
  // After a failure nothing more is written, yet the buffer is still emptied so that it cannot
  // keep growing.
  if (!failed_ && !buffer_.empty() &&
      std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
    failed_ = true;
    errno_ = errno;
  }
  buffer_.clear();
}

bool TextWriter::close(std::string* error) {
  flush();
  const bool closed = std::fclose(file_) == 0;
  if (!closed && !failed_) errno_ = errno;
  // fclose gives up the stream even when it fails, so the destructor must not close it again.
  file_ = nullptr;
  if (failed_ || !closed) {
    *error = path_ + ": cannot write: " + std::strerror(errno_);
    return false;
  }
  return true;
}

}  // namespace lindec::capture
