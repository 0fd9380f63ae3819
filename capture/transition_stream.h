// A capture read as a stream of transition blocks, so that memory holds the
// blocks in flight and never the capture: a day of a busy bus is far more
// than fits.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "host/transition.h"

namespace lindec::capture {

class TransitionStream {
 public:
  TransitionStream() = default;
  TransitionStream(const TransitionStream&) = delete;
  TransitionStream& operator=(const TransitionStream&) = delete;
  virtual ~TransitionStream() = default;

  // Appends the next transitions (at most ReadOptions::blockTransitions) to
  // *block, which the caller has cleared, continuing the previous block in
  // time order: the blocks joined are the list readCapture gives. False at
  // the end of the capture, or on an error, when error() is not empty.
  virtual bool next(std::vector<host::Transition>* block) = 0;
  // Appends every transition left to *out: what next() gives to the end,
  // for a caller that holds the whole list anyway. A stream that can count
  // what is left before placing it overrides this, so the list is sized
  // once rather than grown block by block (regrowing a list of 10^7
  // transitions costs more than reading them). False on an error.
  virtual bool readRest(std::vector<host::Transition>* out) {
    while (next(out)) {
    }
    return error_.empty();
  }

  const std::string& error() const { return error_; }
  // A live stream (ReadOptions::live): the time its latest sample lies at,
  // changed or not, so that a quiet line still advances the stream; and
  // whether the input had nothing more waiting after the latest block.
  virtual int64_t streamTime() const { return 0; }
  virtual bool caughtUp() const { return false; }
  // The facts of the capture. All are known once the stream is open, but
  // sampleCount, unknownLevels and note, which are final once next()
  // answered false.
  const CaptureInfo& info() const { return info_; }

 protected:
  CaptureInfo info_;
  std::string error_;
};

// A reader's stream once its open step answered `opened`: the stream, or
// null with *error its message.
template <class Stream>
std::unique_ptr<TransitionStream> openedOrNull(std::unique_ptr<Stream> stream, bool opened,
                                               std::string* error) {
  if (opened) return stream;
  *error = stream->error();
  return nullptr;
}

// Opens `path` as readCapture reads it (the format by content). Null with
// *error (the same messages as readCapture's) when the file cannot be read
// as far as the facts the stream promises at its start.
std::unique_ptr<TransitionStream> openCapture(const std::string& path, const ReadOptions& options,
                                              std::string* error);

// Every block of `stream` into *out with its facts; false with *error when
// the stream fails, or when `stream` is null (*error then already says why).
bool readAll(std::unique_ptr<TransitionStream> stream, Capture* out, std::string* error);

}  // namespace lindec::capture
