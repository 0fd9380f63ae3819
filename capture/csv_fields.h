// Splitting a CSV line of the analyser exports into trimmed fields.
#pragma once

#include <string_view>
#include <vector>

#include "capture/numbers.h"

namespace lindec::capture {

// The fields of `line` at each comma, without blanks or double quotes around
// them (the exports quote nothing that holds a comma).
inline void splitCsvFields(std::string_view line, std::vector<std::string_view>* fields) {
  fields->clear();
  for (;;) {
    const size_t comma = line.find(',');
    std::string_view field = trimSpace(line.substr(0, comma));
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
      field = trimSpace(field.substr(1, field.size() - 2));
    fields->push_back(field);
    if (comma == std::string_view::npos) return;
    line.remove_prefix(comma + 1);
  }
}

// A level field: "0" or "1".
inline bool parseLevel(std::string_view field, uint8_t* level) {
  if (field != "0" && field != "1") return false;
  *level = field == "1" ? 1 : 0;
  return true;
}

}  // namespace lindec::capture
