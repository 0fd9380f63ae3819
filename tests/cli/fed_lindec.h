// The built lindec command with its standard input a pipe the test writes
// to as it likes: a live input, held open, fed slowly or interrupted.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/run_lindec.h"

namespace lindec::cli {

class FedLindec {
 public:
  // Starts `lindec ARGS`, its stdout and stderr caught in files in `dir`.
  FedLindec(const std::vector<std::string>& args, const std::filesystem::path& dir)
      : outPath_((dir / "fed.out").string()), errPath_((dir / "fed.err").string()) {
    ignoreBrokenPipes();
    int ends[2];
    if (pipe(ends) != 0) return;
    std::vector<std::string> words = {LINDEC_PROGRAM_PATH};
    words.insert(words.end(), args.begin(), args.end());
    pid_ = spawnCaught(std::move(words), ends[0], ends[1], outPath_, errPath_);
    ::close(ends[0]);
    input_ = ends[1];
  }
  FedLindec(const FedLindec&) = delete;
  FedLindec& operator=(const FedLindec&) = delete;
  ~FedLindec() { finish(); }

  bool started() const { return pid_ > 0 && input_ >= 0; }
  // A command that ended early makes writes fail, not the test die.
  static void ignoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

  // Writes `bytes` in pieces of `piece` bytes, `pause` between them.
  bool feed(const std::string& bytes, size_t piece = 1 << 16,
            std::chrono::microseconds pause = std::chrono::microseconds(0)) {
    for (size_t at = 0; at < bytes.size(); at += piece) {
      const size_t n = std::min(piece, bytes.size() - at);
      size_t done = 0;
      while (done < n) {
        const ssize_t wrote = ::write(input_, bytes.data() + at + done, n - done);
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
      }
      if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    return true;
  }

  std::string outputSoFar() const { return readWhole(outPath_); }

  // Waits until `ready` holds for the output so far; false when it has not
  // after a long while (the command is then stuck, not slow).
  bool waitFor(const std::function<bool(const std::string&)>& ready) const {
    for (int k = 0; k < 600; ++k) {
      if (ready(outputSoFar())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void interrupt() const {
    if (pid_ > 0) kill(pid_, SIGINT);
  }

  // Closes the input (the end of the stream) and waits for the command.
  CommandResult finish() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      result_.out = readWhole(outPath_);
      result_.err = readWhole(errPath_);
      pid_ = -1;
    }
    return result_;
  }

 private:
  std::string outPath_;
  std::string errPath_;
  pid_t pid_ = -1;
  int input_ = -1;
  CommandResult result_;
};

}  // namespace lindec::cli
