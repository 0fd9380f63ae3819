// JSON for the command's outputs, written through nlohmann-json.
//
// Texts come from LDF files, captures and the plug-in, in whatever encoding
// their authors used; LDF files in particular are often Latin-1 (0xB0 for
// the degree sign). JSON text must be UTF-8, so every text passes through
// `faithfulUtf8` first: valid UTF-8 stays as it is, and each byte that does
// not begin a valid UTF-8 sequence becomes the character that byte is in
// Latin-1, U+0080..U+00FF (0xB0 becomes U+00B0, written C2 B0). Nothing is
// dropped or replaced, and the original bytes can be recovered by reading
// such characters back as Latin-1.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace lindec::cli {

using Json = nlohmann::ordered_json;

// `text` as valid UTF-8, by the rule above.
std::string faithfulUtf8(std::string_view text);

// A JSON string value holding `text` by the rule above.
inline Json jsonText(std::string_view text) {
  return Json(faithfulUtf8(text));
}

// Compact JSON text of `value`, non-ASCII characters written as UTF-8. Every
// string in it must have come through faithfulUtf8 (jsonText does that).
std::string dumpJson(const Json& value);

// Appends `text` as a JSON string literal, by the rule above.
void appendJsonString(std::string* out, std::string_view text);

inline std::string jsonString(std::string_view text) {
  return dumpJson(jsonText(text));
}

}  // namespace lindec::cli
