// Where `lindec decode` gets its capture: a file or standard input, in a
// format chosen by content or given as a raw sample stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/channel_streams.h"
#include "capture/transition_stream.h"

namespace lindec::cli {

struct CaptureInput {
  std::string path;        // "-" for standard input
  bool rawStream = false;  // --input-format binary
  uint64_t samplerateHz = 0;
  unsigned unitsize = 1;
};

// The capture as a stream. Standard input is streamed as it comes when it
// is a raw sample stream; any other format is first kept in a temporary
// file, removed with the stream, since the readers open files by name and a
// sigrok session is read by random access. Messages call it "standard
// input". Null with *error when the capture cannot be opened.
std::unique_ptr<capture::TransitionStream> openCaptureInput(const CaptureInput& input,
                                                            const capture::ReadOptions& options,
                                                            std::string* error);

// Several channels of the capture read in one pass, as the stream above
// reads one (capture/channel_streams.h); no channels reads every one.
std::unique_ptr<capture::MultiTransitionStream> openCaptureInputChannels(
    const CaptureInput& input, const capture::ReadOptions& options,
    const std::vector<std::string>& channels, std::string* error);

// The whole stream above into *out.
bool readCaptureInput(const CaptureInput& input, const capture::ReadOptions& options,
                      capture::Capture* out, std::string* error);

// `2MHz`, `500k`, `200000`, `1.5 MHz`: a whole number of Hz.
bool parseSamplerateOption(const std::string& text, uint64_t* hz);

}  // namespace lindec::cli
