// Sigrok session (.sr) files: a zip of `metadata` and raw logic chunks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/transition_stream.h"
#include "host/transition.h"

namespace lindec::capture {

// Reads one logic probe of a session, streaming the chunks through a small
// buffer: memory grows with the transitions, not with the samples.
//
// Sample i lies at floor(i * 1e9 / samplerate) ns, computed exactly (so the
// writer below puts every edge back on the sample it came from). A probe
// is chosen by its name, else by its 0-based index among the named probes in
// probe-number order; with one named probe it is the default.
bool readSigrok(const std::string& path, const ReadOptions& options, Capture* out,
                std::string* error);
// The same as a stream; null with *error when the archive, its metadata or
// its list of chunks is at fault. Memory holds one read buffer on one
// thread; on several, the changes of the chunks being scanned ahead.
std::unique_ptr<TransitionStream> openSigrokStream(const std::string& path,
                                                   const ReadOptions& options, std::string* error);

struct SigrokWriteOptions {
  // The name of probe 1, the only one.
  std::string probeName = "lin";
  // Bytes (= samples, unitsize 1) per `logic-1-N` entry.
  uint64_t chunkBytes = uint64_t{4} << 20;
};

// Writes `transitions` (increasing times) as a session with one probe,
// unitsize 1. Sample i takes the level in force at i * 1e9 / samplerateHz ns
// (before the first transition, the first level); the samples run from 0 to
// the last one that readSigrok places at or before the last transition. The samples are rendered
// chunk by chunk while the zip is written, so they never exist in memory as a whole.
bool writeSigrok(const std::string& path, const std::vector<host::Transition>& transitions,
                 uint64_t samplerateHz, const SigrokWriteOptions& options, std::string* error);
bool writeSigrok(const std::string& path, const std::vector<host::Transition>& transitions,
                 uint64_t samplerateHz, std::string* error);

}  // namespace lindec::capture
