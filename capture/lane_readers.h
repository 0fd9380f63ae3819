// Each reader opened on several channels at once: the same stream as its
// one-channel open gives, with one lane per channel asked (builder_stream.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/builder_stream.h"
#include "capture/capture.h"

namespace lindec::capture {

using Channels = std::vector<std::string>;

std::unique_ptr<BuilderStream> openCsvLanes(const std::string& path, const ReadOptions& options,
                                            const Channels& channels, std::string* error);
std::unique_ptr<BuilderStream> openChangeExportLanes(const std::string& path,
                                                     const ReadOptions& options,
                                                     const Channels& channels, std::string* error);
std::unique_ptr<BuilderStream> openSigrokCsvLanes(const std::string& path,
                                                  const ReadOptions& options,
                                                  const Channels& channels, std::string* error);
std::unique_ptr<BuilderStream> openVcdLanes(const std::string& path, const ReadOptions& options,
                                            const Channels& channels, std::string* error);
std::unique_ptr<BuilderStream> openSigrokLanes(const std::string& path, const ReadOptions& options,
                                               const Channels& channels, std::string* error);

// A reader's lanes once its open step answered `opened`: the stream, or
// null with *error its message.
template <class Stream>
std::unique_ptr<BuilderStream> lanesOrNull(std::unique_ptr<Stream> stream, bool opened,
                                           std::string* error) {
  if (opened) return stream;
  *error = stream->error();
  return nullptr;
}

}  // namespace lindec::capture
