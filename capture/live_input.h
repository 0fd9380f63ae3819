// A descriptor read as a live input: each read answers with what has
// arrived, a pipe ends when its writer closes it, and a regular file is
// followed at its end as it grows, until the caller asks to stop.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace lindec::capture {

class LiveInput {
 public:
  // `stop` (may be empty) is asked every few hundredths of a second while
  // nothing arrives; true ends the input there.
  LiveInput(int fd, std::function<bool()> stop);

  // Up to `size` bytes into `buffer`: their number, 0 at the end of the
  // input (or a stop), -1 on a read error (errno set). Waits until some
  // bytes arrive, the input ends or a stop is asked.
  ssize_t read(void* buffer, size_t size);
  // Whether nothing more was waiting after the last read.
  bool caughtUp() const { return caughtUp_; }

 private:
  bool waitable(int timeoutMs);

  int fd_;
  bool regular_ = false;  // a file that may grow, rather than a pipe or device
  std::function<bool()> stop_;
  bool caughtUp_ = true;
};

}  // namespace lindec::capture
