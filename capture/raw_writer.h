// Lines written as a raw sample stream, as logic analysers write their
// binary output: one little-endian word of `unitsize` bytes a sample, bit k
// the level of line k; endlessly repeated and paced at the sample rate when
// asked, to stand in for a running bus.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "capture/bus_lines.h"

namespace lindec::capture {

struct RawWriteOptions {
  uint64_t samplerateHz = 1000000;
  unsigned unitsize = 1;  // 1..8 bytes; holds a bit for every line
  bool repeat = false;    // the lines over and over, each time after the last
  bool realtime = false;  // a sample's bytes go out when its time has come
  // Samples written at a time: 1 ms of them by default.
  uint64_t blockSamples = 0;
  // Asked between blocks; true ends the stream (Ctrl-C).
  std::function<bool()> stop;
};

// Writes the lines' samples to `out` until their end (or, repeating, until
// a write fails or `stop` says so). False with *error when a write failed;
// a reader that went away (EPIPE) ends an endless stream as stop does.
bool writeRawSamples(std::FILE* out, const std::vector<NamedLine>& lines,
                     const RawWriteOptions& options, std::string* error);

}  // namespace lindec::capture
