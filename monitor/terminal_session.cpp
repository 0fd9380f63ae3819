/*
 * Switches a terminal to raw mode and the alternate screen, and undoes both on close. open() saves
 * the terminal modes and the previous signal handlers, which close() puts back. The handlers
 * installed meanwhile only set two file-wide flags, which the caller polls through resized() and
 * endingSignal(). Keys are read one byte at a time, with poll() doing the waiting.
 */
#include "monitor/terminal_session.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace lindec::monitor {

namespace {

constexpr size_t kDefaultWidth = 80;
constexpr size_t kDefaultHeight = 24;
// The alternate screen with the cursor hidden, and back.
constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr std::string_view kLeaveScreen = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr unsigned char kEscape = 0x1b;
// A control sequence ends with a byte in this range; its bytes come
// together, so a short wait finds them.
constexpr int kFinalByteFirst = 0x40;
constexpr int kFinalByteLast = 0x7e;
constexpr int kSequenceWaitMs = 20;

// Signal handlers receive no object, so the flags live outside the class; open() resets them.
std::atomic<bool> resizedFlag{false};
std::atomic<int> endingFlag{0};

void onResize(int) {
  resizedFlag = true;
}
void onEnding(int signal) {
  endingFlag = signal;
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    // A signal such as a resize can interrupt the write before any byte went out; that is retried,
    // and a partial write continues with the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

struct TerminalSession::Saved {
  termios modes{};
  struct sigaction resize {};
  struct sigaction ending[std::size(kEndingSignals)]{};
};

TerminalSession::~TerminalSession() {
  // close() reads the saved state, so it has to run before the delete.
  close();
  delete saved_;
}

bool TerminalSession::open(int keysFd, int screenFd, std::string* error) {
  if (!::isatty(screenFd)) {
    *error = "standard output is not a terminal";
    return false;
  }
  if (!::isatty(keysFd)) {
    *error = "no terminal to read keys from";
    return false;
  }
  saved_ = new Saved;
  if (::tcgetattr(keysFd, &saved_->modes) != 0) {
    *error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  termios raw = saved_->modes;
  // Without ISIG, Ctrl-C arrives as byte 3 instead of raising SIGINT; without ICRNL, Enter arrives
  // as 13, not 10.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  // With both at 0 a read returns at once, so the timeout is left to poll() alone.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(keysFd, TCSAFLUSH, &raw) != 0) {
    *error = std::string("cannot set the terminal to raw mode: ") + std::strerror(errno);
    return false;
  }
  keys_ = keysFd;
  screen_ = screenFd;
  open_ = true;
  resizedFlag = false;
  endingFlag = 0;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = onResize;
  ::sigaction(SIGWINCH, &action, &saved_->resize);
  action.sa_handler = onEnding;
  for (size_t k = 0; k < std::size(kEndingSignals); ++k)
    ::sigaction(kEndingSignals[k], &action, &saved_->ending[k]);
  writeAll(screen_, kEnterScreen);
  return true;
}

void TerminalSession::close() {
  if (!open_) return;
  // Cleared first, so the destructor's call after an explicit close() does nothing.
  open_ = false;
  writeAll(screen_, kLeaveScreen);
  ::tcsetattr(keys_, TCSAFLUSH, &saved_->modes);
  ::sigaction(SIGWINCH, &saved_->resize, nullptr);
  for (size_t k = 0; k < std::size(kEndingSignals); ++k)
    ::sigaction(kEndingSignals[k], &saved_->ending[k], nullptr);
}

int TerminalSession::readKey(int timeoutMs) {
  pollfd wait{keys_, POLLIN, 0};
  const int ready = ::poll(&wait, 1, timeoutMs);
  if (ready <= 0) return kNoKey;  // a timeout, or a signal woke us
  // A hang-up counts as the end only when no input is left; bytes still waiting are read first.
  if (wait.revents & (POLLHUP | POLLERR | POLLNVAL) && !(wait.revents & POLLIN)) return kKeysEnded;
  unsigned char key = 0;
  const ssize_t n = ::read(keys_, &key, 1);
  // poll() has just reported the descriptor ready, so a read of 0 bytes is taken as the end of
  // input.
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return kKeysEnded;
  if (n != 1) return kNoKey;
  if (key == kEscape) {
    // A lone Escape press also ends up here and gives kNoKey.
    skipEscapeSequence();
    return kNoKey;
  }
  return key;
}

// The rest of what a key such as an arrow sends (ESC [ C, ESC O P): its
// letters are not commands.
void TerminalSession::skipEscapeSequence() {
  auto next = [this]() -> int {
    pollfd wait{keys_, POLLIN, 0};
    unsigned char byte = 0;
    if (::poll(&wait, 1, kSequenceWaitMs) <= 0 || ::read(keys_, &byte, 1) != 1) return -1;
    return byte;
  };
  const int introducer = next();
  // Any other byte after the escape is swallowed with it, so Alt with a letter does not act as
  // that letter.
  if (introducer != '[' && introducer != 'O') return;
  // For ESC [ 1 ; 5 C, the bytes 0x31, 0x3b and 0x35 lie below the final range and are skipped; C
  // (0x43) ends the sequence. A timeout ends it too.
  for (int byte = next(); byte >= 0; byte = next()) {
    if (byte >= kFinalByteFirst && byte <= kFinalByteLast) return;
  }
}

void TerminalSession::size(size_t* width, size_t* height) const {
  winsize window{};
  // A size of zero counts as unknown and gets the defaults.
  if (::ioctl(screen_, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
    *width = window.ws_col;
    *height = window.ws_row;
    return;
  }
  *width = kDefaultWidth;
  *height = kDefaultHeight;
}

bool TerminalSession::resized() {
  // Reading and clearing in one step keeps a resize that arrives in between from being lost.
  return resizedFlag.exchange(false);
}

int TerminalSession::endingSignal() const {
  // Unlike the resize flag, this one is not cleared by reading.
  return endingFlag.load();
}

bool TerminalSession::write(std::string_view text) {
  return writeAll(screen_, text);
}

}  // namespace lindec::monitor
