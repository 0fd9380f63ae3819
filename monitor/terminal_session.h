// The terminal the monitor draws on: raw mode (keys one at a time, no
// echo, no signals from the keyboard) and the alternate screen while it is
// open, put back as they were when it closes, whichever way the monitor
// ends; its size and resizes; the keys; the signals that end the process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lindec::monitor {

// What readKey answers besides a key's byte.
inline constexpr int kNoKey = -1;
inline constexpr int kKeysEnded = -2;  // the key input closed (the terminal went away)

class TerminalSession {
 public:
  TerminalSession() = default;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession();

  // Takes keys from `keysFd` (a terminal) and draws on `screenFd` (one
  // too). False with *error when either is not a terminal or raw mode
  // cannot be set.
  bool open(int keysFd, int screenFd, std::string* error);
  // Puts the terminal back; safe to call more than once.
  void close();

  // The next key, waiting at most `timeoutMs`; kNoKey when none came.
  int readKey(int timeoutMs);
  // The terminal's columns and lines (80 by 24 when it does not say).
  void size(size_t* width, size_t* height) const;
  // Whether the terminal was resized since the last call.
  bool resized();
  // SIGINT, SIGTERM or SIGHUP when one arrived, else 0.
  int endingSignal() const;
  bool write(std::string_view text);

 private:
  void skipEscapeSequence();

  int keys_ = -1;
  int screen_ = -1;
  bool open_ = false;
  struct Saved;
  Saved* saved_ = nullptr;
};

}  // namespace lindec::monitor
