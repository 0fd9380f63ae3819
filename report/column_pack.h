// The page's data as columns of integers: each column a run of zigzag
// varints (of the differences between consecutive values where the column
// says so), all columns one deflate stream, carried as base64 text. The page
// inflates it with the browser's DecompressionStream; no per-record objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lindec::report {

class ColumnPack {
 public:
  // Starts a column; `delta` stores each value as its difference from the
  // one before (times, indexes), else values are stored as they are.
  void begin(const std::string& name, bool delta);
  // Put before the names of the columns begun from now on: a page of
  // several buses names each bus's columns "K/NAME".
  void setPrefix(std::string prefix) { prefix_ = std::move(prefix); }
  void put(int64_t value);
  void end();

  // The column list for the page: [{name, count, delta, wide, bytes}] in
  // order. A column is wide when its values may need more than 32 bits:
  // delta columns (their sums grow) and any with a value outside int32.
  const nlohmann::json& layout() const { return layout_; }
  size_t rawBytes() const { return bytes_.size(); }
  // The deflated bytes as base64; false with *error when zlib fails.
  bool encode(std::string* base64, std::string* error) const;

 private:
  std::vector<uint8_t> bytes_;
  nlohmann::json layout_ = nlohmann::json::array();
  std::string prefix_;
  std::string name_;
  bool delta_ = false;
  bool wide_ = false;
  int64_t previous_ = 0;
  uint64_t count_ = 0;
  size_t columnStart_ = 0;
};

// Standard base64 with padding.
std::string base64(const uint8_t* data, size_t size);

}  // namespace lindec::report
