#include "capture/live_input.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace lindec::capture {

namespace {

// How long a wait lasts before it asks whether to stop: a small part of
// the latency a live decode allows, and of the time Ctrl-C may take.
constexpr int kWaitMs = 20;

}  // namespace

LiveInput::LiveInput(int fd, std::function<bool()> stop) : fd_(fd), stop_(std::move(stop)) {
  struct stat facts {};
  regular_ = ::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode);
}

// Whether the descriptor has bytes (or its end) to read within `timeoutMs`.
bool LiveInput::waitable(int timeoutMs) {
  pollfd ready{fd_, POLLIN, 0};
  return ::poll(&ready, 1, timeoutMs) > 0;
}

ssize_t LiveInput::read(void* buffer, size_t size) {
  for (;;) {
    if (stop_ && stop_()) return 0;
    // A file is always readable; a pipe is waited on a little at a time.
    if (!regular_ && !waitable(kWaitMs)) continue;
    const ssize_t n = ::read(fd_, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0 && regular_) {
      // The end of a file that is still being written: look again soon.
      caughtUp_ = true;
      ::usleep(kWaitMs * 1000);
      continue;
    }
    caughtUp_ = regular_ ? static_cast<size_t>(n) < size : !waitable(0);
    return n;
  }
}

}  // namespace lindec::capture
