// The frame of a sigrok session file as the writers make it: the version
// and metadata entries, then the logic chunks, each rendered by a libzip
// source as libzip asks for its bytes.
#pragma once

#include <zip.h>

#include <cstdint>
#include <functional>
#include <string>

#include "capture/sr_metadata.h"

namespace lindec::capture {

// Makes the source of samples [begin, end) of the session; null when it
// cannot.
using ChunkSourceMaker = std::function<zip_source_t*(zip_t*, uint64_t begin, uint64_t end)>;

// Writes `samples` samples of `layout` at `path`, `chunkSamples` to a chunk.
// False with *error naming the path (and the entry).
bool writeSession(const std::string& path, const SessionLayout& layout, uint64_t samples,
                  uint64_t chunkSamples, const ChunkSourceMaker& makeSource, std::string* error);

// Every sample whose time as the reader gives it, floor(i * 1e9 / rate),
// is not after `lastNs`.
uint64_t samplesUpTo(int64_t lastNs, uint64_t samplerateHz);

// The first sample at or after `timeNs`: ceil(t * rate / 1e9), 0 for a
// time at or before 0.
uint64_t firstSampleAt(int64_t timeNs, uint64_t samplerateHz);

}  // namespace lindec::capture
