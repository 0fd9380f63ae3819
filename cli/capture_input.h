// Where `lindec decode` gets its capture: a file or standard input, in a
// format chosen by content or given as a raw sample stream.
#pragma once

#include <cstdint>
#include <string>

#include "capture/capture.h"

namespace lindec::cli {

struct CaptureInput {
  std::string path;        // "-" for standard input
  bool rawStream = false;  // --input-format binary
  uint64_t samplerateHz = 0;
  unsigned unitsize = 1;
};

// Reads the capture. Standard input is streamed when it is a raw sample
// stream; any other format is first kept in a temporary file (removed
// again before this returns), since the readers open files by name and a
// sigrok session is read by random access. Messages call it "standard input".
bool readCaptureInput(const CaptureInput& input, const capture::ReadOptions& options,
                      capture::Capture* out, std::string* error);

// `2MHz`, `500k`, `200000`, `1.5 MHz`: a whole number of Hz.
bool parseSamplerateOption(const std::string& text, uint64_t* hz);

}  // namespace lindec::cli
