// The opening every inline LDF of the traffic tests shares: a LIN 2.1
// description at 19.2 kbaud. The rest (nodes, signals, frames) is what
// each test is about.
#pragma once

#include <string>
#include <string_view>

namespace lindec::test_helpers {

inline constexpr std::string_view kLdfPreamble =
    "LIN_description_file;\n"
    "LIN_protocol_version = \"2.1\";\n"
    "LIN_language_version = \"2.1\";\n"
    "LIN_speed = 19.2 kbps;\n";

// kLdfPreamble followed by `body`.
inline std::string ldfWithPreamble(std::string_view body) {
  std::string text(kLdfPreamble);
  text.append(body);
  return text;
}

}  // namespace lindec::test_helpers
