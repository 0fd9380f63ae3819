// Several channels of one capture read in one pass: the buses a logic
// analyser records side by side, one per probe, decoded together.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "host/transition.h"

namespace lindec::capture {

class BuilderStream;

class MultiTransitionStream {
 public:
  MultiTransitionStream() = default;
  MultiTransitionStream(const MultiTransitionStream&) = delete;
  MultiTransitionStream& operator=(const MultiTransitionStream&) = delete;
  virtual ~MultiTransitionStream() = default;

  // Appends the next transitions of each chosen channel to (*blocks)[k]
  // (the caller clears them; next sizes the list to the channels), each
  // continuing its own channel's stream in time order: the blocks of channel
  // k joined are what the one-channel stream of that channel gives. A block
  // may be empty while others are not. False at the end of the capture or
  // on an error (error() set).
  virtual bool next(std::vector<std::vector<host::Transition>>* blocks) = 0;

  // Whether each channel can be read on a thread of its own with nextLane,
  // the reading of one then going on while another's is under way.
  virtual bool readsLanesApart() const { return false; }
  // Where it can: the next transitions of channel k alone, appended to
  // *block; its blocks joined are what next() gives that channel. Each
  // channel is read by one thread at a time, several channels at once; a
  // stream is read either this way or with next(). A channel that is read
  // far ahead of another waits for it, so that memory stays bounded: every
  // channel is read on until it ends, or leaves with leaveLane. False at the
  // end of the capture or on an error (error() set, and infos() final, once
  // each channel answered false).
  virtual bool nextLane(size_t /*k*/, std::vector<host::Transition>* /*block*/) { return false; }
  virtual void leaveLane(size_t /*k*/) {}

  const std::string& error() const { return error_; }
  // One CaptureInfo per chosen channel, in the order asked (channel = that
  // channel's name; the other facts as the one-channel stream gives them,
  // and final when that stream's would be: sampleCount, unknownLevels and
  // note once next() answered false).
  const std::vector<CaptureInfo>& infos() const { return infos_; }

 protected:
  std::vector<CaptureInfo> infos_;
  std::string error_;
};

// Wraps a reader opened on several lanes.
std::unique_ptr<MultiTransitionStream> laneStream(std::unique_ptr<BuilderStream> lanes);

// Opens `path` as openCapture does (the format by content), reading each of
// `channels`, named or numbered as ReadOptions::channel takes them (which
// is ignored here); none reads every channel the capture has, in its
// order, where a VCD wire that never has a value gives no transitions
// rather than the error it is when asked for. The data is read once for
// all of them. Null with
// *error when a channel is unknown or asked twice (the message lists the
// capture's channels), or as openCapture fails.
//
// The sample period of the formats that settle it from the first
// transitions (VCD, CSV) is the one-channel stream's whenever the capture
// holds fewer than kPeriodLookahead transitions of a channel; beyond, a
// quiet channel's comes from the transitions seen while a busy one filled
// the look-ahead, so that it never holds the whole capture.
std::unique_ptr<MultiTransitionStream> openCaptureChannels(const std::string& path,
                                                           const ReadOptions& options,
                                                           const std::vector<std::string>& channels,
                                                           std::string* error);

// Every channel of the capture at `path` and whether it changes level at
// all, read in one pass: what `--bus all` decodes. False with *error.
struct ChannelActivity {
  std::string name;
  size_t number = 0;  // as --channel knows it
  bool changes = false;
};
bool channelActivity(const std::string& path, const ReadOptions& options,
                     std::vector<ChannelActivity>* out, std::string* error);
// The same for a stream open on every channel, read to its end.
bool channelActivity(MultiTransitionStream* stream, std::vector<ChannelActivity>* out,
                     std::string* error);

}  // namespace lindec::capture
