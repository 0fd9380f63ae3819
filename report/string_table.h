// The page's table of texts: labels, the plug-in's remarks and signal
// texts, each stored once and named by its place in meta.strings.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lindec::report {

class StringTable {
 public:
  // 0 for none, else the 1-based position of `text` in the table.
  int64_t add(const char* text) {
    if (text == nullptr) return 0;
    auto [it, added] = index_.try_emplace(text, static_cast<int64_t>(texts_.size()) + 1);
    if (added) texts_.push_back(text);
    return it->second;
  }
  nlohmann::json list() const { return texts_; }

 private:
  std::map<std::string, int64_t, std::less<>> index_;
  std::vector<std::string> texts_;
};

}  // namespace lindec::report
