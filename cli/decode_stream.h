// The decode as a stream, as far as every consumer of it shares it: where
// the transitions come from, the cluster --ldf auto infers, and the window
// engine set up for the request. `decode` and `stats` write the windows;
// the Python module turns them into tables.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "cli/decode_request.h"
#include "cli/decode_setup.h"
#include "cli/decode_steps.h"
#include "cli/line_noise.h"
#include "cli/terminal.h"
#include "host/host.h"
#include "host/plugin_loader.h"
#include "infer/cluster_inference.h"
#include "session/window_engine.h"

namespace lindec::cli {

// Where the stream's transitions come from: the capture's reader, block by
// block (with --invert applied), or a capture already in memory.
struct Feed {
  const capture::CaptureInfo* info = nullptr;
  std::function<bool(std::vector<host::Transition>*)> read;
  size_t edges = 0;  // level changes handed on so far
  // The capture in memory, when it is; else its quiet-channel warning
  // cannot list the edges of what was read.
  const capture::Capture* whole = nullptr;
  session::LiveInput live;  // --follow
};

// A capture in memory as a feed; the capture must outlive it.
Feed feedOf(const capture::Capture& capture);

// The request's capture read block by block as it is decoded: memory holds
// the windows in flight, not the capture. Its feed refers to it, so it
// stays where it was opened.
struct StreamedCapture {
  StreamedCapture() = default;
  StreamedCapture(const StreamedCapture&) = delete;
  StreamedCapture& operator=(const StreamedCapture&) = delete;

  std::unique_ptr<capture::TransitionStream> stream;
  // The glitch filter and the raw line's short pulses, between the stream
  // and the feed.
  std::unique_ptr<LineNoise> noise;
  std::function<bool(std::vector<host::Transition>*)> readRaw;
  Feed feed;
  std::string readError;  // why the reader stopped early, if it did
  int lastLevel = -1;
};

// Opens the request's capture as a stream, through the request's glitch
// filter; `tapPulses` keeps the raw line's short pulses for the figures or
// the hint. -1 when it is open, else the exit code after saying why.
int openStreamedCapture(const DecodeRequest& request, Progress& progress, StreamedCapture* out,
                        bool tapPulses = false);

// For --ldf auto: the cluster a layer-1 pass over `capture` shows, written
// to *ldf, and the request's plug-in options with that LDF in place of any
// other. -1 when done (with the cluster in *cluster), else the exit code
// after saying why.
int inferredLdfOptions(const DecodeRequest& request, host::PluginLoader& plugin,
                       const capture::Capture& capture, Progress& progress, TemporaryLdf* ldf,
                       PluginOptions* options, infer::InferredCluster* cluster);

// A stream decode of the capture `info` describes with `options`: starts
// the decoder once on *probe, as every window's pass will (the filled
// jitter option noted in *fromResolution), and sets up the window engine
// the request asks for. -1 when the decoder started, else the exit code
// after saying why.
int prepareStreamEngine(const DecodeRequest& request, host::PluginLoader& plugin,
                        const capture::CaptureInfo& info, const PluginOptions& options,
                        host::Host* probe, std::set<std::string>* fromResolution,
                        session::EngineOptions* engine);

}  // namespace lindec::cli
