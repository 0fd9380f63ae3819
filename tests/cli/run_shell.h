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
  CommandResult result = runCaught({"/bin/sh", scriptPath}, dir);
  fs::remove_all(dir);
  return result;
}

// Whether Debian's python3 with pandas is there, for the tests that read
// our CSV with it.
inline bool havePandas() {
  return runShell("/usr/bin/python3 -c 'import pandas'").exitCode == 0;
}

// `text` between single quotes for the shell.
inline std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace lindec::cli
