// Text gathered in one large buffer and written in large pieces: a decode
// writes millions of short lines, and a write per line or a stream
// insertion per field would cost more than the decode itself.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace lindec::cli {

class OutputBuffer {
 public:
  static constexpr size_t kFlushBytes = size_t{1} << 20;

  explicit OutputBuffer(std::FILE* out) : out_(out) { text_.reserve(2 * kFlushBytes); }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  ~OutputBuffer() { flush(); }

  // The text not yet written, to append to.
  std::string* text() { return &text_; }
  // Ends a line, writing the buffer once it is large.
  void endLine() {
    text_.push_back('\n');
    if (text_.size() >= kFlushBytes) flush();
  }
  void flush() {
    if (!text_.empty()) std::fwrite(text_.data(), 1, text_.size(), out_);
    text_.clear();
  }

 private:
  std::FILE* out_;
  std::string text_;
};

inline void appendNumber(std::string* out, int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out->append(digits, static_cast<size_t>(end - digits));
}

}  // namespace lindec::cli
