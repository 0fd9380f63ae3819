// `lindec synth`: a frame script, random frames or both, written as a
// capture file a decoder can read back; with an LDF, as its cluster sends
// them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lindec::cli {

// `args` are the words after "synth". Returns the exit code: ExitOk;
// ExitUsage for a bad command line, a script or LDF that cannot be read, a
// script that cannot be parsed, or an output that cannot be written; or
// ExitLayerFailed when the LDF does not load. The messages, and with --ldf
// the LDF's log, go to stderr.
int runSynth(const std::vector<std::string>& args);

// The same with the streams given: `in` is read for the script `-`, `out`
// gets --help, `err` the messages.
int runSynth(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err);

}  // namespace lindec::cli
