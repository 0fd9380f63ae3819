// The terminal layer on a pseudo-terminal: raw mode while open and the
// modes as they were after, and the keys as the view gets them.
#include "monitor/terminal_session.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace lindec::monitor {
namespace {

struct Pty {
  int master = -1, slave = -1;
  Pty() {
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  void type(const std::string& keys) const {
    ASSERT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  tcflag_t localModes() const {
    termios modes{};
    ::tcgetattr(slave, &modes);
    return modes.c_lflag;
  }
};

TEST(TerminalSession, RawWhileOpenAndAsBeforeAfter) {
  Pty pty;
  const tcflag_t before = pty.localModes();
  ASSERT_TRUE(before & ICANON);
  {
    TerminalSession terminal;
    std::string error;
    ASSERT_TRUE(terminal.open(pty.slave, pty.slave, &error)) << error;
    EXPECT_EQ(pty.localModes() & (ICANON | ECHO | ISIG), 0u);
    size_t width = 0, height = 0;
    terminal.size(&width, &height);
    EXPECT_EQ(width, 100u);
    EXPECT_EQ(height, 30u);
  }  // closed by going out of scope, as on every early return
  EXPECT_EQ(pty.localModes(), before);
}

TEST(TerminalSession, KeysComeOneByOneAndEscapeSequencesAreSkipped) {
  Pty pty;
  TerminalSession terminal;
  std::string error;
  ASSERT_TRUE(terminal.open(pty.slave, pty.slave, &error)) << error;
  EXPECT_EQ(terminal.readKey(0), kNoKey);
  // Right arrow, F1, then q and Ctrl-C: the arrow's and F1's letters are
  // not the commands c and p.
  pty.type("\x1b[C\x1bOPq\x03");
  EXPECT_EQ(terminal.readKey(1000), kNoKey);
  EXPECT_EQ(terminal.readKey(1000), kNoKey);
  EXPECT_EQ(terminal.readKey(1000), 'q');
  EXPECT_EQ(terminal.readKey(1000), 3);
}

TEST(TerminalSession, SignalsThatEndTheProcessAreNotedAndHandedBack) {
  Pty pty;
  {
    TerminalSession terminal;
    std::string error;
    ASSERT_TRUE(terminal.open(pty.slave, pty.slave, &error)) << error;
    EXPECT_EQ(terminal.endingSignal(), 0);
    // Noted, so that the view ends and the terminal is put back.
    ::raise(SIGTERM);
    EXPECT_EQ(terminal.endingSignal(), SIGTERM);
    ::raise(SIGWINCH);
    EXPECT_TRUE(terminal.resized());
    EXPECT_FALSE(terminal.resized());
  }
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL) << "the handler as it was";
}

TEST(TerminalSession, RefusesWhatIsNotATerminal) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  TerminalSession terminal;
  std::string error;
  EXPECT_FALSE(terminal.open(pipeFds[0], pipeFds[1], &error));
  EXPECT_EQ(error, "standard output is not a terminal");
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

}  // namespace
}  // namespace lindec::monitor
