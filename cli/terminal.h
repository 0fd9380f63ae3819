// What the command knows of its terminal: whether a stream is one, the
// colours of the display styles, a progress line on stderr and Ctrl-C.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace lindec::cli {

bool isTerminal(std::FILE* stream);

// The escape sequence that renders a display style; "" for plain text.
std::string_view styleColour(uint32_t style);
inline constexpr std::string_view kColourReset = "\x1b[0m";

// A one-line progress indicator on stderr, redrawn at most a few times a
// second. Does nothing unless enabled.
class Progress {
 public:
  explicit Progress(bool enabled) : enabled_(enabled) {}
  ~Progress() { finish(); }
  bool enabled() const { return enabled_; }
  // Shows "<what>: NN%".
  void update(std::string_view what, uint64_t done, uint64_t total);
  // Clears the line.
  void finish();

 private:
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

// Ctrl-C during a decode sets a flag that the host's pollCancel answers, so
// the running layer stops cleanly; a second Ctrl-C ends the process.
void catchInterrupts();
bool interrupted();

}  // namespace lindec::cli
