/*
 * Prepares what a stream decode consumes: a pull-style source of transitions, and engine options
 * that match a decoder already started once. A capture in memory is handed out in slices; an
 * opened stream passes each block through inversion, the glitch filter when active, and an edge
 * count. The closures built here hold references or pointers to their capture or StreamedCapture,
 * so those must stay alive and in place while the feed is read.
 */
#include "cli/decode_stream.h"

#include <algorithm>
#include <cstdio>

#include "cli/capture_input.h"
#include "infer/cluster_inference.h"
#include "infer/ldf_writer.h"
#include "parallel/ordered_tasks.h"

namespace lindec::cli {

Feed feedOf(const capture::Capture& capture) {
  Feed feed;
  feed.info = &capture;
  feed.whole = &capture;
  // Known in full before the first read, whereas a streamed feed's count grows as blocks are
  // pulled.
  feed.edges = edgeCount(capture.transitions);
  // `fed` lives in the closure, so one feed runs through the capture once. With kFeedBlock + 5
  // transitions, the first call gives kFeedBlock, the second 5, the third false.
  feed.read = [&capture, fed = size_t{0}](std::vector<host::Transition>* block) mutable {
    const auto& all = capture.transitions;
    if (fed >= all.size()) return false;
    const size_t n = std::min(kFeedBlock, all.size() - fed);
    block->assign(all.begin() + static_cast<std::ptrdiff_t>(fed),
                  all.begin() + static_cast<std::ptrdiff_t>(fed + n));
    fed += n;
    return true;
  };
  return feed;
}

Step openStreamedCapture(const DecodeRequest& request, Progress& progress, StreamedCapture* out,
                         bool tapPulses) {
  std::string error;
  capture::ReadOptions readOptions = readOptionsOf(request, progress);
  readOptions.live = request.follow;
  if (request.follow) {
    // A live input has no size to show progress against, and Ctrl-C may
    // come while it has not yet said what it is.
    readOptions.progress = nullptr;
    catchInterrupts();
  }
  out->stream = openCaptureInput(request.input, readOptions, &error);
  if (!out->stream) {
    progress.finish();
    return inputError(error);
  }
  const capture::CaptureInfo& info = out->stream->info();
  if (Step step = checkEndTime(request, info); step.ends()) return step.code();
  out->feed.info = &info;
  out->noise = std::make_unique<LineNoise>(request, tapPulses);
  out->noise->setSamplePeriod(info.samplePeriodNs);
  if (request.follow) {
    out->feed.live.enabled = true;
    // The stream's time goes through the filter object, since the decode follows the filtered
    // line, not the raw one.
    out->feed.live.streamTime = [out] {
      return out->noise->decidedUntil(out->stream->streamTime());
    };
    out->feed.live.caughtUp = [out] { return out->stream->caughtUp(); };
  }
  // False means the end or a failure; readError keeps the stream's error text for the caller to
  // tell them apart. Inversion comes before the filter, so the filter works on the levels the
  // decode will see.
  out->readRaw = [out, invert = request.invert](std::vector<host::Transition>* block) {
    if (!out->stream->next(block)) {
      out->readError = out->stream->error();
      return false;
    }
    if (invert) capture::invertLevels(block);
    return true;
  };
  // The decode sees the line after the glitch filter, when there is one.
  out->feed.read = [out](std::vector<host::Transition>* block) {
    if (!(out->noise->active() ? out->noise->next(out->readRaw, block) : out->readRaw(block)))
      return false;
    for (const host::Transition& t : *block) {
      const int level = t.level != 0;
      // lastLevel is -1 until the first transition, which therefore is no edge, and it carries
      // over between blocks: levels 1,0 then 0,1 count two edges, none at the seam.
      if (out->lastLevel >= 0 && level != out->lastLevel) ++out->feed.edges;
      out->lastLevel = level;
    }
    return true;
  };
  return Step::goOn();
}

Step inferredLdfOptions(const DecodeRequest& request, host::PluginLoader& plugin,
                        const capture::Capture& capture, Progress& progress, TemporaryLdf* ldf,
                        PluginOptions* options, infer::InferredCluster* cluster) {
  if (Step step = inferFromCapture(request, plugin, capture, progress, cluster); step.ends()) {
    return step.code();
  }
  std::string error;
  if (!ldf->write(infer::writeLdf(*cluster, request.capturePath), &error)) {
    return inputError(error);
  }
  *options = optionsWithoutLdf(request);
  // The option holds only the path, and *ldf deletes the file when destroyed, so it must outlive
  // every pass that uses these options.
  options->emplace_back(kLdfDescriptor, ldf->path());
  return Step::goOn();
}

Step prepareStreamEngine(const DecodeRequest& request, host::PluginLoader& plugin,
                         const capture::CaptureInfo& info, const PluginOptions& options,
                         host::Host* probe, std::set<std::string>* fromResolution,
                         session::EngineOptions* engine) {
  PassSetup setup;
  setup.options = &options;
  setup.jitterGiven = givenOption(request.options, kJitterDescriptor);
  setup.pluginPath = request.pluginPath;
  setup.progress = request.progress;
  PluginOptions passOptions;
  if (Step step = startPluginDecoder(setup, plugin, *probe, info, fromResolution, &passOptions);
      step.ends()) {
    return step.code();
  }
  engine->recipe.entry = plugin.entry();
  // These include the filled jitter divisor, so each window runs with the probe's value.
  engine->recipe.options = passOptions;
  if (request.stop) {
    engine->recipe.cancelled = request.stop;
  } else {
    engine->recipe.cancelled = interrupted;
  }
  // The analysis reads layers 1 and 2 only.
  if (request.stats) engine->recipe.lastLayer = 2;
  // Read back from the started probe, so the cutter uses the decoder's own values; the fallbacks
  // apply when an option is absent or not a number.
  engine->cutter.breaks.maxSpikeTime = numericOption(*probe, "<maxSpikeTime>", 12800);
  engine->cutter.breaks.jitterSyncFieldDiv =
      static_cast<int32_t>(numericOption(*probe, kJitterDescriptor, 200));
  engine->cutter.framesPerWindow = request.window;
  engine->threads = parallel::threadCount(request.threads);
  // Needs the resolved thread count from the line before: 4 threads give 6.
  engine->ahead = engine->threads + 2;
  return Step::goOn();
}

}  // namespace lindec::cli
