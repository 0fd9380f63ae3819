// `lindec report`: a decode written as one self-contained HTML page.
#pragma once

#include <string>
#include <vector>

namespace lindec::cli {

// `args` are the words after "report". Returns the exit code.
int runReport(const std::vector<std::string>& args);

}  // namespace lindec::cli
