// Runs the built lindec command as a user would and collects what it said.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace lindec::cli {

struct CommandResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The lines of a command's output, without their line ends.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

inline std::string readWhole(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Starts `words` (the program first) with standard input the descriptor
// `input` (/dev/null when negative; `inputPeer`, the pipe's other end, is
// closed in the child) and stdout and stderr written to the files
// `outPath` and `errPath`. The process id, or -1 when it could not start.
inline pid_t spawnCaught(std::vector<std::string> words, int input, int inputPeer,
                         const std::string& outPath, const std::string& errPath) {
  std::vector<char*> argv;
  for (auto& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    if (inputPeer >= 0) posix_spawn_file_actions_addclose(&actions, inputPeer);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs `words` (the program first) with stdin from /dev/null and stdout and
// stderr caught in files under `dir`. `whileRunning` gets the process id
// before the wait.
inline CommandResult runCaught(std::vector<std::string> words, const std::filesystem::path& dir,
                               const std::function<void(pid_t)>& whileRunning = {}) {
  const std::string outPath = (dir / "out").string();
  const std::string errPath = (dir / "err").string();
  CommandResult result;
  const pid_t pid = spawnCaught(std::move(words), -1, -1, outPath, errPath);
  if (pid > 0) {
    if (whileRunning) whileRunning(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  result.out = readWhole(outPath);
  result.err = readWhole(errPath);
  return result;
}

// `lindec ARGS...` with stdout and stderr caught in files under a fresh
// temporary directory. `whileRunning` gets the process id before the wait.
inline CommandResult runLindec(const std::vector<std::string>& args,
                               const std::function<void(pid_t)>& whileRunning = {}) {
  namespace fs = std::filesystem;
  static int counter = 0;
  fs::path dir = fs::temp_directory_path() /
                 ("lindec-cli-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  fs::create_directories(dir);
  std::vector<std::string> words = {LINDEC_PROGRAM_PATH};
  words.insert(words.end(), args.begin(), args.end());
  CommandResult result = runCaught(std::move(words), dir, whileRunning);
  fs::remove_all(dir);
  return result;
}

}  // namespace lindec::cli
