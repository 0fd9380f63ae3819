/*
 * Hands out a file's lines as views into one buffer that is reused. next() looks for a line end
 * among the unread bytes and calls refill() when there is none; refill() moves the unfinished line
 * to the front and reads on behind it, through the FILE or, after readLive(), through a LiveInput.
 * open() must succeed before anything is read, and an end or a read error is final.
 */
#include "capture/line_reader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace lindec::capture {

namespace {
constexpr size_t kBlock = 256 * 1024;
}

LineReader::~LineReader() {
  if (file_) std::fclose(file_);
}

bool LineReader::open(const std::string& path, std::function<void(uint64_t, uint64_t)> progress,
                      std::string* error) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // An unknown size counts as 0; progress then reports the bytes read as the total.
  fileSize_ = ec ? 0 : size;
  progress_ = std::move(progress);
  buffer_.resize(kBlock);
  return true;
}

bool LineReader::refill() {
  if (eof_ || failed_) return false;
  // Keep the unfinished line, and grow the buffer when it fills it.
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // Full even after the move means one line fills the buffer, so it doubles, from 256 KiB to 512
  // KiB at first. A read of zero bytes would look like the end.
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  ++refills_;
  size_t got = 0;
  if (live_) {
    const ssize_t n = live_->read(buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0) {
      failed_ = eof_ = true;
      return false;
    }
    got = static_cast<size_t>(n);
  } else {
    got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
  }
  end_ += got;
  bytesRead_ += got;
  if (got == 0) {
    if (std::ferror(file_)) failed_ = true;
    eof_ = true;
    return false;
  }
  if (progress_) progress_(bytesRead_, fileSize_ > bytesRead_ ? fileSize_ : bytesRead_);
  return true;
}

void LineReader::readLive(std::function<bool()> stop) {
  // LiveInput reads the descriptor directly, so this belongs before the first line is read: bytes
  // already held by the FILE would be passed over.
  live_.emplace(fileno(file_), std::move(stop));
}

bool LineReader::hasLine() const {
  return std::memchr(buffer_.data() + begin_, '\n', end_ - begin_) != nullptr;
}

bool LineReader::next(std::string_view* line) {
  size_t scanned = begin_;
  for (;;) {
    const void* nl = std::memchr(buffer_.data() + scanned, '\n', end_ - scanned);
    if (nl) {
      const size_t at = static_cast<const char*>(nl) - buffer_.data();
      size_t stop = at;
      // The bound keeps an empty line from looking at a byte before its own start.
      if (stop > begin_ && buffer_[stop - 1] == '\r') --stop;
      *line = std::string_view(buffer_.data() + begin_, stop - begin_);
      begin_ = at + 1;
      ++lineNumber_;
      return true;
    }
    const size_t pending = end_ - begin_;
    if (!refill()) break;
    // Only the new bytes are searched: with 50 bytes pending, the search resumes at offset 50 of
    // the moved line.
    scanned = begin_ + pending;
  }
  // After a read error the partial line is withheld, and a file ending in a line end gives no
  // extra empty line.
  if (failed_ || begin_ == end_) return false;
  // A last line without a line end.
  size_t stop = end_;
  if (buffer_[stop - 1] == '\r') --stop;
  *line = std::string_view(buffer_.data() + begin_, stop - begin_);
  begin_ = end_;
  ++lineNumber_;
  return true;
}

}  // namespace lindec::capture
