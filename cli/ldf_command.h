// `lindec ldf`: an LDF loaded exactly as the decoder loads it, its log and,
// on request, the database it gave.
#pragma once

#include <string>
#include <vector>

namespace lindec::cli {

// `args` are the words after "ldf". Returns the exit code.
int runLdf(const std::vector<std::string>& args);

}  // namespace lindec::cli
