// Runs a shell pipeline (lindec fed from a pipe, tshark reading its file)
// and collects what it said. In the command, $LINDEC is the built command
// and $TMP a scratch folder removed afterwards.
#pragma once

#include <string>

#include "tests/cli/run_lindec.h"

namespace lindec::cli {

inline CommandResult runShell(const std::string& command) {
  namespace fs = std::filesystem;
  static int counter = 0;
  fs::path dir = fs::temp_directory_path() /
                 ("lindec-shell-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  fs::create_directories(dir);
  const std::string scriptPath = (dir / "script.sh").string();
  std::ofstream(scriptPath) << "LINDEC='" LINDEC_PROGRAM_PATH "'\nTMP='" << dir.string() << "'\n"
                            << command << "\n";
  std::vector<std::string> words = {"/bin/sh", scriptPath};
  std::vector<char*> argv;
  for (auto& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string outPath = (dir / "out").string();
  const std::string errPath = (dir / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  CommandResult result;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = readWhole(outPath);
  result.err = readWhole(errPath);
  fs::remove_all(dir);
  return result;
}

// `text` between single quotes for the shell.
inline std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace lindec::cli
