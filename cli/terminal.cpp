/*
 * Holds the terminal side of the command: colour codes, a progress line and Ctrl-C handling. The
 * progress line and the interrupt state share no data; code that wants to stop early polls
 * interrupted() after catchInterrupts() has installed the handler.
 */
#include "cli/terminal.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

#include "cli/exit_codes.h"
#include "lindec/text_styles.h"

namespace lindec::cli {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);

std::atomic<bool> interruptFlag{false};

// exchange returns the old value, so the first signal only sets the flag. The second leaves
// through _exit, which a signal handler may call and which skips destructors and stdio flushing.
void onInterrupt(int) {
  if (interruptFlag.exchange(true)) _exit(exitCodeOf(Outcome::Interrupted));
}

}  // namespace

bool isTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

std::string_view styleColour(uint32_t style) {
  switch (style) {
    case kStyleFrameName:
      return "\x1b[1m";  // frame names
    case kStyleValue:
      return "\x1b[32m";
    case kStyleLabel:
      return "\x1b[36m";  // field labels
    case kStyleItemName:
      return "\x1b[1;33m";
    case kStyleError:
      return "\x1b[1;31m";  // error remarks
    case kStyleAsciiText:
      return "\x1b[35m";
    case kStyleSignalName:
      return "\x1b[34m";
    case kStyleAsciiAfterNul:
      return "\x1b[33m";
    default:
      return "";
  }
}

void Progress::update(std::string_view what, uint64_t done, uint64_t total) {
  if (!enabled_ || total == 0) return;
  auto now = std::chrono::steady_clock::now();
  if (shown_ && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  shown_ = true;
  // The clamp caps the figure at 100 when done passes total; 1 of 3 gives 33.
  unsigned percent = static_cast<unsigned>(done >= total ? 100 : done * 100 / total);
  std::fprintf(stderr, "\r%.*s: %3u%%", static_cast<int>(what.size()), what.data(), percent);
  std::fflush(stderr);
}

void Progress::finish() {
  if (!shown_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

void catchInterrupts() {
  // Zeroed flags leave out SA_RESTART, so a blocking read returns with EINTR.
  struct sigaction action = {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool interrupted() {
  return interruptFlag.load();
}

}  // namespace lindec::cli
