#include "cli/output_guard.h"

#include <sys/stat.h>

namespace lindec::cli {

bool checkOutputIsNoInput(const std::string& output, const std::vector<std::string>& inputs,
                          std::string* error) {
  struct stat written {};
  if (output.empty() || output == "-" || stat(output.c_str(), &written) != 0) return true;
  // A device or pipe (-o /dev/stdout) may well be the terminal input also
  // comes from; only a file can be lost.
  if (!S_ISREG(written.st_mode)) return true;
  for (const std::string& input : inputs) {
    struct stat read {};
    if (input.empty() || input == "-" || stat(input.c_str(), &read) != 0) continue;
    if (read.st_dev == written.st_dev && read.st_ino == written.st_ino) {
      *error = "the output '" + output + "' is the input '" + input +
               "': writing it would destroy that file; choose another output";
      return false;
    }
  }
  return true;
}

}  // namespace lindec::cli
