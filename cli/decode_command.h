// `lindec decode`: a capture through every layer of the plug-in.
#pragma once

#include <string>
#include <vector>

#include "cli/exit_codes.h"

namespace lindec::cli {

// `args` are the words after "decode". Returns the exit code.
int runDecode(const std::vector<std::string>& args);

// `lindec stats`: the same decode, then the bus analysis (analysis/) of its
// records in place of them.
int runStats(const std::vector<std::string>& args);

}  // namespace lindec::cli
