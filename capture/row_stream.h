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
#include "capture/change_list_end.h"
#include "capture/line_reader.h"
#include "text/escaped.h"

namespace lindec::capture {

class RowStream : public BuilderStream {
 protected:
  RowStream(const std::string& path, const ReadOptions& options)
      : BuilderStream(options.blockTransitions), path_(path) {}

  // "PATH:LINE: message" in error_; false.
  bool fail(const std::string& message) {
    error_ = path_ + ":" + std::to_string(std::max<uint64_t>(in_.lineNumber(), 1)) + ": " +
             text::escapeForMessage(message);
    return false;
  }
  // The end of the input: the checks every row reader makes, then its own.
  bool complete() final {
    if (in_.failed()) return fail("read error");
    if (builder_.empty()) return fail("no data rows");
    return endRows();
  }
  // What the reader does at the end once it had rows (a list of changes
  // settles where it ends). False with error_ set.
  virtual bool endRows() = 0;
  // Whether the line holds no row: a blank line, a comment.
  virtual bool skipsLine(std::string_view line) const = 0;
  // One row, split into fields_ of the header's count. False with error_
  // set.
  virtual bool row() = 0;
  // Splits `line` into fields_.
  virtual void split(std::string_view line) = 0;

  bool readOn(size_t entries) final {
    std::string_view line;
    while (mostHeld() < entries) {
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

  // The columns read among names_ (the header's), for `request` or the
  // channels asked, with the list of channels in every lane's facts.
  bool chooseColumns(const std::string& request, const std::string& where) {
    if (!chooseLanes(names_, request, "column", where, &chosen_)) return false;
    for (size_t i = 0; i < names_.size(); ++i)
      info_.channels.push_back({i, names_[i]});
    return true;
  }
  // A row's sample into each lane, `levelOf(column)` giving the level of a
  // column among names_.
  template <class LevelOf>
  void sampleLanes(int64_t time, LevelOf&& levelOf) {
    builder_.sample(time, levelOf(chosen_[0]));
    for (size_t k = 1; k < chosen_.size(); ++k)
      laneBuilder(k).sample(time, levelOf(chosen_[k]));
  }
  // The facts of the end into every lane, and for a list of changes
  // (`changeList`) its end after the last row.
  bool endLanes(bool changeList, const ReadOptions& options) {
    shareFacts();
    for (size_t k = 0; changeList && k < lanes(); ++k) {
      if (!endChangeList(&laneBuilder(k), options, path_, &laneInfo(k), &error_)) return false;
    }
    return true;
  }
  // Each lane's sample period from what it holds: the gcd of its steps.
  void settleLanePeriods() {
    for (size_t k = 0; k < lanes(); ++k)
      laneInfo(k).samplePeriodNs = std::max<int64_t>(laneBuilder(k).settledStepGcd(), 1);
  }

  const std::string path_;
  LineReader in_;
  std::vector<std::string_view> fields_;
  std::vector<std::string> names_;  // the header's channel columns
  std::vector<size_t> chosen_;      // the column of each lane, among names_
  size_t columns_ = 0;              // fields in every row
};

}  // namespace lindec::capture
