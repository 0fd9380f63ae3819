// The common part of the text captures read a row a line (CSV of
// transitions, the analysers' CSV exports, sigrok CSV): the file's lines,
// messages that name the file and the line, and the loop that feeds rows
// until the builder holds enough.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture/builder_stream.h"
#include "capture/line_reader.h"

namespace lindec::capture {

class RowStream : public BuilderStream {
 protected:
  RowStream(const std::string& path, const ReadOptions& options)
      : BuilderStream(options.blockTransitions), path_(path) {}

  // "PATH:LINE: message" in error_; false.
  bool fail(const std::string& message) {
    error_ = path_ + ":" + std::to_string(std::max<uint64_t>(in_.lineNumber(), 1)) + ": " + message;
    return false;
  }
  // Whether the line holds no row: a blank line, a comment.
  virtual bool skipsLine(std::string_view line) const = 0;
  // One row, split into fields_ of the header's count. False with error_
  // set.
  virtual bool row() = 0;
  // Splits `line` into fields_.
  virtual void split(std::string_view line) = 0;

  bool readOn(size_t entries) final {
    std::string_view line;
    while (builder_.held() < entries) {
      if (!in_.next(&line)) {
        inputEnded_ = true;
        return true;
      }
      if (skipsLine(line)) continue;
      split(line);
      if (fields_.size() != columns_) {
        return fail(std::to_string(fields_.size()) + " fields, expected " +
                    std::to_string(columns_));
      }
      if (!row()) return false;
    }
    return true;
  }

  const std::string path_;
  LineReader in_;
  std::vector<std::string_view> fields_;
  std::vector<std::string> names_;  // the header's channel columns
  size_t chosen_ = 0;               // the column read, among names_
  size_t columns_ = 0;              // fields in every row
};

}  // namespace lindec::capture
