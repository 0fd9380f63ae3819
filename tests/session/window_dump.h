// Decodes transitions through the window engine and writes every record of
// every layer as a line of text (its fields, its display, its label and,
// for an item, the global indexes of its frames): two decodes agree exactly
// when their dumps do.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/transition.h"
#include "session/window_engine.h"

namespace lindec::session {

struct DumpRun {
  std::string dump;
  EngineResult result;
};

// `options` are the plug-in's option values (the LDF among them); the
// plug-in is the one linked into the test.
DumpRun dumpDecode(const std::vector<host::Transition>& transitions,
                   const std::vector<std::pair<std::string, std::string>>& options,
                   uint64_t framesPerWindow, unsigned threads);

// The same decoded as a live input: each read gives the transitions of the
// next `stepNs` of stream time (often none) and says the input has caught
// up, so windows close at every restart point and at every idle line.
DumpRun dumpLiveDecode(const std::vector<host::Transition>& transitions,
                       const std::vector<std::pair<std::string, std::string>>& options,
                       uint64_t framesPerWindow, unsigned threads, int64_t stepNs);

}  // namespace lindec::session
