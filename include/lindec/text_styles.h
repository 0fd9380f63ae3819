// The text styles of display texts, named by what they mark. How a style
// looks is the host's matter; the command's terminal colours are in
// cli/terminal.cpp.
#pragma once

#include <cstdint>

namespace lindec {

constexpr uint32_t kStylePlain = 1;           // ordinary text
constexpr uint32_t kStyleFrameName = 2;       // a frame's name heading its layer-2 text
constexpr uint32_t kStyleValue = 3;           // values: data bytes, signal values
constexpr uint32_t kStyleLabel = 17;          // field labels and remarks
constexpr uint32_t kStyleItemName = 18;       // the name of a layer-3 item
constexpr uint32_t kStyleError = 19;          // error remarks
constexpr uint32_t kStyleAsciiText = 20;      // value bytes shown as text
constexpr uint32_t kStyleSignalName = 30;     // signal names, and the separators of remarks
constexpr uint32_t kStyleAsciiAfterNul = 33;  // text bytes behind the first NUL

}  // namespace lindec
