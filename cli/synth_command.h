// `lindec synth`: a frame script, random frames or both, written as a
// capture file a decoder can read back.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lindec::cli {

// `args` are the words after "synth". Returns the exit code: ExitOk, or
// ExitUsage for a bad command line, a script that cannot be read or parsed,
// or an output that cannot be written, with the message on stderr.
int runSynth(const std::vector<std::string>& args);

// The same with the streams given: `in` is read for the script `-`, `out`
// gets --help, `err` the messages.
int runSynth(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err);

}  // namespace lindec::cli
