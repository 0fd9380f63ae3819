// Just enough JSON writing for the record stream: strings escaped so that
// every line is valid UTF-8 JSON whatever bytes the plug-in or a file gave.
#pragma once

#include <string>
#include <string_view>

namespace lindec::cli {

// Appends `text` as a JSON string literal. Valid UTF-8 passes through;
// any other byte is taken as a Latin-1 character (LDF files often are).
void appendJsonString(std::string* out, std::string_view text);

inline std::string jsonString(std::string_view text) {
  std::string out;
  appendJsonString(&out, text);
  return out;
}

}  // namespace lindec::cli
