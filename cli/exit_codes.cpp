/*
 * Builds a usage error's text and, in printUsageError, sends it to stderr and returns the code of
 * Outcome::Usage, so a command can end with that call.
 */
#include "cli/exit_codes.h"

#include <cstdio>

namespace lindec::cli {

std::string usageErrorText(const std::string& command, const std::string& message,
                           const std::string& usage) {
  return "lindec " + command + ": " + message + "\n" + usage;
}

int printUsageError(const std::string& command, const std::string& message,
                    const std::string& usage) {
  std::fputs(usageErrorText(command, message, usage).c_str(), stderr);
  return exitCodeOf(Outcome::Usage);
}

}  // namespace lindec::cli
