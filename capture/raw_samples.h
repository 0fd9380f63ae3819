// Raw sample streams: what logic-analyser programs write as "binary" output,
// one little-endian word of `unitsize` bytes per sample, bit k = channel k.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/transition_stream.h"

namespace lindec::capture {

class MultiTransitionStream;

struct RawStreamLayout {
  uint64_t samplerateHz = 0;  // required: the stream does not carry it
  unsigned unitsize = 1;      // bytes per sample, 1 to 8
};

// Reads the stream from `file` (a pipe will do: it is read once, front to
// back, through one small buffer) and keeps the bit `options.channel` names
// as a decimal bit number (0 when empty). Sample i lies at
// floor(i * 1e9 / samplerate) ns, as in a sigrok session. `name` stands for
// the file in messages. False with *error for a bit beyond the unit, a
// stream that ends inside a sample, an empty stream or a read error.
bool readRawSamples(std::FILE* file, const std::string& name, const RawStreamLayout& layout,
                    const ReadOptions& options, Capture* out, std::string* error);

// Opens `path` and reads it as above.
bool readRawSampleFile(const std::string& path, const RawStreamLayout& layout,
                       const ReadOptions& options, Capture* out, std::string* error);

// The same as streams: null with *error for a bit beyond the unit or a
// layout that cannot be; the other faults come through the stream. The
// stream reads the descriptor under `file` as the data comes (a pipe's
// blocks are handed on before its writer is done), so nothing may have been
// read through `file` before; `file` must outlive the stream.
std::unique_ptr<TransitionStream> openRawSamples(std::FILE* file, const std::string& name,
                                                 const RawStreamLayout& layout,
                                                 const ReadOptions& options, std::string* error);
// The stream owns the file it opens.
std::unique_ptr<TransitionStream> openRawSampleFile(const std::string& path,
                                                    const RawStreamLayout& layout,
                                                    const ReadOptions& options, std::string* error);

// Several bits of the stream read in the same pass, as openCaptureChannels
// reads a file (channel_streams.h): `channels` are bit numbers; none reads
// every bit of the unit.
std::unique_ptr<MultiTransitionStream> openRawSampleChannels(
    std::FILE* file, const std::string& name, const RawStreamLayout& layout,
    const ReadOptions& options, const std::vector<std::string>& channels, std::string* error);
std::unique_ptr<MultiTransitionStream> openRawSampleFileChannels(
    const std::string& path, const RawStreamLayout& layout, const ReadOptions& options,
    const std::vector<std::string>& channels, std::string* error);

}  // namespace lindec::capture
