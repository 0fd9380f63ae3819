// Several lines written side by side in one capture, as a logic analyser
// records several buses: a VCD wire, a CSV column or a sigrok probe each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/transition.h"

namespace lindec::capture {

struct NamedLine {
  std::string name;  // the wire, column or probe
  std::vector<host::Transition> transitions;
};

// The capture ends where the latest line does; every line keeps its last
// level until then, and holds its first level from the capture's start.
// Read back one channel at a time, line k is its transitions, its end
// mark moved to the capture's end (and its start to the capture's start).
// False with *error naming `path` and the line for an empty line, a name
// that is empty, repeated or holds a space, comma or control character.

// One wire each, identifier codes `!`, `"`, ... in order, 1 ns timescale.
bool writeVcdLines(const std::string& path, const std::vector<NamedLine>& lines,
                   std::string* error);
// `time_ns`, then one column each; a row at every time any line changes.
bool writeCsvLines(const std::string& path, const std::vector<NamedLine>& lines,
                   std::string* error);
// Probe k + 1 (bit k) for line k, unitsize the bytes the lines need (at
// most 64 lines), samples as writeSigrok places them.
bool writeSigrokLines(const std::string& path, const std::vector<NamedLine>& lines,
                      uint64_t samplerateHz, uint64_t chunkBytes, std::string* error);

// The checks above, and the capture's first and last times.
bool checkLines(const std::string& path, const std::vector<NamedLine>& lines, int64_t* start,
                int64_t* end, std::string* error);

}  // namespace lindec::capture
