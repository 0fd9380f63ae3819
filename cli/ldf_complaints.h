// What an LDF's load complained of, counted from its log, and the checks
// that tell a file that is no LDF, or the LDF of another cluster, from
// one that merely has faults.
#pragma once

#include <string>
#include <vector>

#include "cli/decode_setup.h"

namespace lindec::cli {

struct LdfComplaints {
  unsigned errors = 0;
  unsigned warnings = 0;
};

// The ERROR and WARNING lines of a load's log.
LdfComplaints countLdfComplaints(const std::vector<std::string>& log);

// "1 error", "3 warnings".
std::string countOf(unsigned n, const char* noun);

// For a load whose log holds errors: the one line that says so, to follow
// its messages ("the LDF has 3 errors and 1 warning; its frames may be
// incomplete"); empty for a log without errors.
std::string ldfErrorSummary(const std::vector<std::string>& log);
// The same on stderr, as "lindec: warning: ...", when there is one.
void noteLdfErrors(const std::vector<std::string>& log);

// A file whose load reports errors and defines no frame is no LDF (a README
// given by mistake): decoding with it would only call every frame
// undefined. Loads the LDF of `options` as the decode would; for such a file prints its messages,
// then the line that refuses it, and returns the exit code. -1 when every LDF defines a frame,
// loads cleanly or fails to load (which the decode reports).
int refuseLdfWithoutFrames(const PluginOptions& options);

}  // namespace lindec::cli
