// `lindec monitor`: a live view of the bus in the terminal, one row per
// identifier, from any input decode reads.
#pragma once

#include <string>
#include <vector>

namespace lindec::cli {

// `args` are the words after "monitor". Returns the exit code.
int runMonitor(const std::vector<std::string>& args);

}  // namespace lindec::cli
