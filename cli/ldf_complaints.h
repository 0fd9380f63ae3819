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

// What the LDF of `options` holds, checked before a decode (after an LDF
// given as a stream was kept in a file): a composite configuration it does
// not declare is a usage error, which the plug-in would only warn of; and
// a file whose load reports errors and defines no frame is no LDF (a README
// given by mistake), with which a decode would only call every frame
// undefined. Prints its messages, then the line that refuses it, and
// returns the exit code; -1 when the LDF fits, loads cleanly, or fails to
// load (which the decode reports). The messages call the LDF `shownAs` (the
// name given, for a stream kept in a file); `prefix` starts each line
// ("bus LIN1: ").
int checkLdfContent(const PluginOptions& options, const std::string& shownAs,
                    const std::string& prefix = "");

}  // namespace lindec::cli
