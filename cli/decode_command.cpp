/*
 * Runs captures through the decoder plug-in for decode and stats, and gives other commands
 * inferred clusters or whole decodes kept in memory. runDecodeCommand settles usage errors first
 * and then takes one of four ways: --bus goes to runBusDecode, a windowed run streams its input, a
 * windowed run with an inferred LDF reads the capture whole and then feeds it in windows, and a
 * run without windows makes one pass. A Step that ends carries the exit code, which the caller
 * returns at once. An output file gets its name by commit, after a run that passed and was written
 * in full.
 */
#include "cli/decode_command.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>

#include "capture/capture.h"
#include "capture/numbers.h"
#include "cli/arguments.h"
#include "cli/bus_decode.h"
#include "cli/capture_input.h"
#include "cli/decode_request.h"
#include "cli/decode_setup.h"
#include "cli/decode_steps.h"
#include "cli/decode_stream.h"
#include "cli/frame_view.h"
#include "cli/id_census.h"
#include "cli/ldf_complaints.h"
#include "cli/ldf_spool.h"
#include "cli/output_file.h"
#include "cli/output_guard.h"
#include "cli/pcapng_output.h"
#include "cli/record_filter.h"
#include "cli/record_output.h"
#include "cli/signal_table.h"
#include "cli/stats_output.h"
#include "cli/terminal.h"
#include "cli/window_writer.h"
#include "decoder_access/instance_view.h"
#include "decoder_access/ldf_file_error.h"
#include "decoder_access/ldf_load.h"
#include "host/decode_pass.h"
#include "host/host.h"
#include "host/plugin_loader.h"
#include "host/sample_source.h"
#include "infer/cluster_inference.h"
#include "infer/ldf_writer.h"
#include "parallel/ordered_tasks.h"
#include "session/window_engine.h"
#include "text/escaped.h"
#include "text/integers.h"

namespace lindec::cli {

namespace {

// The LDF the plug-in's layer 2 could not load; its messages went ahead.
void sayLdfFailed(const DecodeRequest& request) {
  // An inferred LDF is called "inferred", since its path is that of a temporary file the user
  // never named.
  const std::string message = access::ldfFileError(
      access::LdfFileProblem::LoadFailed, request.inferLdf ? "inferred" : ldfOption(request),
      request.jsonl ? "its messages are in the log records" : "its messages are above");
  std::fprintf(stderr, "lindec: %s\n", message.c_str());
}

// The decode as a stream of windows, each decoded on its own instance and
// written in order.
int streamDecode(const DecodeRequest& request, host::PluginLoader& plugin, Feed& feed,
                 const PluginOptions& options, bool withLdf, PhaseTimes& times, LineNoise& noise) {
  const capture::CaptureInfo& capture = *feed.info;
  // prepareStreamEngine gets the probe and fromResolution to fill. The jitter note and the
  // reported options below read these two, not the instance of any window.
  host::Host probe;
  std::set<std::string> fromResolution;
  session::EngineOptions engine;
  if (Step step =
          prepareStreamEngine(request, plugin, capture, options, &probe, &fromResolution, &engine);
      step.ends()) {
    return step.code();
  }
  noteFilledJitter(request, fromResolution, probe, capture);

  OutputFile output;
  std::string error;
  std::FILE* out = openOutput(request, &output, &error);
  if (out == nullptr) return inputError(error);

  WindowWriterChoice choice;
  choice.format = request.format;
  // Without an LDF there are no frames to show, so the text output falls back to the records of
  // layer 1, as if the records view had been asked for.
  choice.recordsView = request.recordsView || !withLdf;
  choice.layers = request.layers;
  choice.filter = request.filter;
  choice.colour = request.format == OutputFormat::Text &&
                  (request.colour == "always" ||
                   (request.colour == "auto" && request.outputPath.empty() && isTerminal(stdout)));
  choice.channel = capture.channel;
  choice.options = reportOptions(probe.options(), fromResolution, capture.channel);
  bool ldfComplained = false;
  // The lambda moves into the writer and keeps references to locals of this function, so these
  // must be declared ahead of the writer. A quiet run still shows the whole log when one of its
  // lines has ERROR or WARNING.
  choice.showLog = [&](const std::vector<std::string>& log) {
    ldfComplained = hasLineWith(log, {"ERROR", "WARNING"});
    if (!request.quiet || ldfComplained) {
      for (const std::string& line : log)
        std::fprintf(stderr, "%s\n", text::escapeForMessage(line).c_str());
    }
    noteLdfErrors(log);
    if (!withLdf && !request.stats && request.format == OutputFormat::Text &&
        !request.recordsView && !request.quiet) {
      std::fprintf(stderr,
                   "lindec: note: without an LDF only layer 1 decodes: its fields follow "
                   "(--ldf auto infers the cluster and shows one line per frame)\n");
    }
  };
  choice.interrupted = interrupted;
  // A live decode's frames are on the output as soon as they are complete.
  choice.flushEach = feed.live.enabled;
  // An inferred LDF defines every identifier the capture shows.
  IdCensus census;
  if (withLdf && !request.inferLdf) choice.census = &census;
  std::unique_ptr<StatsSession> stats;
  // --timing alone needs the session only for its LDF: choice.stats then stays unset, while
  // timingLdf points into the session. The session therefore has to outlive the writer.
  if (request.stats || request.timing) {
    StatsSetup statsSetup;
    statsSetup.samplePeriodNs = capture.samplePeriodNs;
    statsSetup.ldfPath = optionValue(options, kLdfDescriptor);
    statsSetup.compositeConfig = optionValue(options, kCompositeDescriptor);
    statsSetup.layer2 = !statsSetup.ldfPath.empty();
    // A live analysis writes JSON Lines: its intervals, then the whole.
    statsSetup.json = request.statsJson || (request.stats && feed.live.enabled);
    if (request.stats) statsSetup.pulses = noise.pulses();
    if (request.stats && feed.live.enabled) {
      statsSetup.intervalNs = request.intervalNs;
      statsSetup.intervalOut = out;
    }
    stats = std::make_unique<StatsSession>(statsSetup);
    if (request.stats) choice.stats = stats.get();
    choice.timing = request.timing;
    choice.timingLdf = stats->ldf();
  }
  std::unique_ptr<analysis::LineQualityMeter> lineMeter;
  // The line is measured in one place: by the session under stats, else by this meter. The meter
  // can be null, which is why it is tested again before its hint.
  if (!request.stats) lineMeter = noise.meter(capture.samplePeriodNs);
  choice.lineQuality = lineMeter.get();
  // `choice` is moved from here on. What it points to (census, stats, lineMeter) stays in this
  // function and is read again after the run.
  WindowWriter writer(out, std::move(choice));
  if (feed.live.enabled) writer.start();

  // Ctrl-C ends a live input, and what was read is decoded to its end.
  if (feed.live.enabled) engine.recipe.cancelled = nullptr;
  engine.live = feed.live;
  const session::EngineResult result = session::runWindowEngine(engine, feed.read, writer);
  times.done("decode and write");
  bool written = writer.finish(result);
  // The flush stands first in the condition so that it runs even when finish() failed. Output
  // still in the buffer can fail as late as here, for example on a full disk.
  written = std::fflush(out) == 0 && written;
  if (interrupted() && !feed.live.enabled) {
    std::fprintf(stderr, "lindec: interrupted\n");
    // An interrupted run leaves any earlier file of that name as it was.
    return exitCodeOf(Outcome::Interrupted);
  }
  // So does a failed one: only a complete output takes the file's name.
  if (written && output.isOpen() && result.passed) written = output.commit(&error);
  // A failed write is told ahead of a failed decode, so its exit code wins when both happened.
  if (!written) {
    return outputWriteFailed(request.outputPath, error);
  }
  if (result.forcedCuts > 0 && !request.quiet) {
    std::fprintf(stderr,
                 "lindec: note: the bus did not go idle before a break for %llu transitions from "
                 "%s s on; the stream was cut there %llu time(s), and frames at those cuts may "
                 "decode otherwise than in one pass (--window 0)\n",
                 static_cast<unsigned long long>(engine.cutter.maxTransitions),
                 formatSeconds(result.firstForcedCut).c_str(),
                 static_cast<unsigned long long>(result.forcedCuts));
  }
  if (!result.passed) {
    // Layer 1 as the only layer, ended with -2, is how a refused LDF shows. Without an LDF the
    // same result is a plug-in failure, hence the test of withLdf.
    const bool ldfFailed = withLdf && result.layers.size() == 1 && result.failedResult[1] == -2;
    if (ldfFailed) {
      sayLdfFailed(request);
    } else {
      std::fprintf(stderr, "lindec: %s\n", result.error.c_str());
    }
    return exitCodeOf(ldfFailed ? Outcome::LdfRefused : Outcome::PluginFailed);
  }
  // Reached only by runs that passed, so the missing sync field says something about the channel
  // and not about a decode that broke off.
  if (!writer.sawSyncField()) warnOfQuietChannel(request, capture, feed.edges);
  if (stats && stats->line()) noise.hint(*stats->line());
  if (lineMeter) noise.hint(lineMeter->finish());
  if (withLdf && !request.inferLdf) census.note(ldfOption(request));
  // Ctrl-C is how a live decode usually ends: its output is whole, and the
  // exit code tells it from the end of the input.
  if (feed.live.enabled && interrupted()) {
    std::fprintf(stderr, "lindec: interrupted: the stream was decoded up to %s s\n",
                 formatSeconds(feed.live.streamTime()).c_str());
    return exitCodeOf(Outcome::Interrupted);
  }
  return ExitOk;
}

// The capture read block by block as it is decoded: memory holds the
// windows in flight, not the capture.
int streamCapture(const DecodeRequest& request, host::PluginLoader& plugin, Progress& progress,
                  PhaseTimes& times) {
  StreamedCapture streamed;
  if (Step step = openStreamedCapture(request, progress, &streamed,
                                      wantsLinePulses(request, !ldfOption(request).empty()));
      step.ends()) {
    return step.code();
  }
  const capture::CaptureInfo& info = *streamed.feed.info;
  // The format is known only once the capture is open, so this usage error cannot come with those
  // found while parsing the arguments.
  if (request.follow && info.format != "binary" && info.format != "vcd") {
    return usageError("--follow reads a raw sample stream (--input-format binary) or a VCD; " +
                      request.capturePath + " is a " + info.format + " capture");
  }
  catchInterrupts();
  const int code = streamDecode(request, plugin, streamed.feed, request.options,
                                !ldfOption(request).empty(), times, *streamed.noise);
  progress.finish();
  // Reading goes on during the decode, so a read error can be looked at only now. It replaces the
  // decode's own code, which may be a success over the part that was read.
  if (!streamed.readError.empty()) return inputError(streamed.readError);
  // Told after the decode and not on opening, since a stream may refresh its info at its end, as
  // SpooledStream does.
  noteCapture(request, *streamed.feed.info);
  return code;
}

}  // namespace

std::string optionsHelp(DecodingCommand command) {
  return describeFlags(flagsOf(command));
}

const FlagSpec& busFlag() {
  for (const FlagSpec& flag : decodeFlags())
    if (std::string_view(flag.name) == "bus") return flag;
  std::abort();  // decode's flags always hold it
}

// Appends one cluster per bus to *buses, reading the capture anew for each bus with a copy of the
// request set to its channel. Without --bus there is a single spec with the request's channel.
// When a later bus fails, the clusters of earlier ones stay in *buses, so the exit code has to be
// checked before they are used.
int inferClustersOfCapture(const std::vector<std::string>& args, std::vector<InferredBus>* buses,
                           std::string* capturePath) {
  DecodeRequest request;
  request.command = kInferCommand;
  std::string error;
  if (!parseRequest(args, &request, &error)) return usageError(error);
  // --ldf auto is refused as well: it sets inferLdf and leaves no file name for the first test to
  // find.
  if (!ldfOption(request).empty() || request.inferLdf) {
    return usageError("--ldf has no place when the cluster is being inferred");
  }
  *capturePath = request.capturePath;
  host::PluginLoader plugin;
  if (!plugin.load(request.pluginPath, &error)) return inputError(error);
  Progress progress(progressWanted(request.progress));
  std::vector<BusSpec> specs = {{request.channel, ""}};
  if (!request.buses.empty()) {
    specs.clear();
    if (Step step = resolveBuses(request, progress, &specs); step.ends()) return step.code();
  }
  for (const BusSpec& spec : specs) {
    if (!spec.ldf.empty()) {
      return usageError("--bus " + spec.channel + ":" + spec.ldf +
                        ": the cluster is being inferred, so a bus takes no LDF");
    }
    DecodeRequest one = request;
    one.channel = spec.channel;
    capture::Capture capture;
    if (Step step = readInput(one, progress, &capture); step.ends()) return step.code();
    // Compared by the name the reader settled on, since a spec may give a name or a number: two
    // specs with different text can mean one channel, which shows only after reading.
    for (const InferredBus& other : *buses) {
      if (!request.buses.empty() && other.name == capture.channel) {
        return usageError("--bus names channel '" + capture.channel + "' twice");
      }
    }
    InferredBus bus;
    // The name stays empty without --bus. inferClusterOfCapture relies on this to tell a plain run
    // from a --bus run with one channel.
    bus.name = request.buses.empty() ? "" : capture.channel;
    if (Step step = inferFromCapture(one, plugin, capture, progress, &bus.cluster); step.ends()) {
      return step.code();
    }
    buses->push_back(std::move(bus));
  }
  return ExitOk;
}

int inferClusterOfCapture(const std::vector<std::string>& args, infer::InferredCluster* cluster,
                          std::string* capturePath) {
  std::vector<InferredBus> buses;
  if (int code = inferClustersOfCapture(args, &buses, capturePath); code != ExitOk) return code;
  // A single --bus is refused too, although it gives just one cluster: that cluster carries its
  // channel's name.
  if (buses.size() != 1 || !buses[0].name.empty()) {
    return usageError("--bus infers one LDF a bus: see lindec ldf --infer");
  }
  *cluster = std::move(buses[0].cluster);
  return ExitOk;
}

// What must live as long as the decode: the accessors return references into `pass`, and the
// options may name the files of the two temporary LDFs. The accessors use `held` unchecked, so
// they may be called only after decodeOneCapture or readBusCaptures has made it.
struct WholeDecode::Held {
  Pass pass;
  TemporaryLdf inferred;
  TemporaryLdf copied;  // an LDF given as a stream
  std::unique_ptr<LineNoise> noise;
};

// Constructor and destructor are defined after Held because the unique_ptr to it needs the
// complete type to delete it.
WholeDecode::WholeDecode() = default;
WholeDecode::~WholeDecode() = default;

// Null when that layer gave no result, as layers 2 and 3 do without an LDF. The pointer is into
// results() and lasts no longer than they do.
const host::LayerResult* WholeDecode::layer(uint32_t number) const {
  for (const host::LayerResult& result : results())
    if (result.layer == number) return &result;
  return nullptr;
}

noise::PulseQueue* WholeDecode::linePulses() {
  return held->noise ? held->noise->pulses() : nullptr;
}

// Usable only once passOverCapture has run, since runPass fills the pass that holds the host.
host::Host& WholeDecode::host() {
  return *held->pass.host;
}
const std::vector<host::LayerResult>& WholeDecode::results() const {
  return held->pass.result.results;
}
bool WholeDecode::passed() const {
  return held->pass.result.passed;
}
bool WholeDecode::ldfFailed() const {
  // The load test alone is not enough: a layer 1 that ends this way points to the LDF only when
  // one was in use, which a non-empty ldfName tells.
  return !ldfName.empty() && held->pass.result.ldfLoadFailed();
}
const std::string& WholeDecode::error() const {
  return held->pass.result.error;
}

// A layer without a decoder gives a default view. Should several decoders share the layer, the
// last one is taken. The view looks into the decoder's own context, so it is of use only while
// this WholeDecode lives.
access::InstanceView WholeDecode::instanceOf(uint32_t layer) {
  access::InstanceView view;
  for (const auto& decoder : host().decoders())
    if (decoder.layer == layer) view = access::viewInstance(plugin.entry(), decoder.context);
  return view;
}

namespace {

// A command whose output is its own flag (the report's -o) checks it
// against the request's inputs: the usage exit code when it is one.
Step refuseOutputOverInput(const DecodeRequest& request, const ParsedArguments& parsed) {
  std::string error;
  for (const char* flag : {"o", "output"}) {
    if (auto output = parsed.value(flag);
        output && !checkOutputIsNoInput(*output, inputsOf(request), &error)) {
      return usageError(error);
    }
  }
  return Step::goOn();
}

// One capture in memory through the plug-in with `options`: an LDF given as
// a stream copied to a file first, the cluster inferred with `inferLdf`.
Step passOverCapture(const DecodeRequest& request, PluginOptions options, bool inferLdf,
                     Progress& progress, WholeDecode* out) {
  std::string error;
  // Taken before the spooling, which may replace the option's value with the path of a temporary
  // copy. The content check gets this name beside the options.
  out->ldfName = optionValue(options, kLdfDescriptor);
  if (!spoolStreamedLdf(&options, &out->held->copied, &error)) return inputError(error);
  out->options = std::move(options);
  const std::string prefix = out->busName.empty() ? "" : "bus " + out->busName + ": ";
  if (Step step = checkLdfContent(out->options, out->ldfName, prefix); step.ends())
    return step.code();
  if (inferLdf) {
    // The bus's own options stay: only its LDF is the inferred one.
    infer::InferredCluster cluster;
    // Works on out->capture as it stands, so the levels must already be inverted and filtered when
    // this function is called.
    if (Step step = inferFromCapture(request, out->plugin, out->capture, progress, &cluster);
        step.ends()) {
      return step.code();
    }
    if (!out->held->inferred.write(infer::writeLdf(cluster, request.capturePath), &error)) {
      return inputError(error);
    }
    // Appending is enough, since both callers leave the LDF out of the options when it is to be
    // inferred. The file belongs to `held`, so the path stays good for later readers of
    // out->options.
    out->options.emplace_back(kLdfDescriptor, out->held->inferred.path());
    out->ldfName = out->held->inferred.path();
    noteInferredCluster(cluster, out->busName, false);
  }
  // runPass tells here which options it filled in; nothing in this path reports them, so the set
  // is dropped.
  std::set<std::string> fromResolution;
  return runPass(request, out->plugin, out->capture, out->options, progress, &fromResolution,
                 &out->held->pass);
}

// Every bus's channel read in one pass over the capture, each kept whole.
Step readBusCaptures(const DecodeRequest& request, const std::vector<BusSpec>& specs,
                     Progress& progress, std::vector<std::unique_ptr<WholeDecode>>* out) {
  std::string error;
  std::vector<std::string> channels;
  for (const BusSpec& spec : specs)
    channels.push_back(spec.channel);
  capture::ReadOptions options = readOptionsOf(request, progress);
  // The list of channels says what to read here, so the request's single channel must not narrow
  // it.
  options.channel.clear();
  std::unique_ptr<capture::MultiTransitionStream> input =
      openCaptureInputChannels(request.input, options, channels, &error);
  if (!input) return inputError(error);
  std::vector<std::vector<host::Transition>> blocks;
  std::vector<capture::Capture> captures(specs.size());
  // The blocks are cleared before each read, so transitions already added to the captures cannot
  // be added a second time. next() returning false ends the loop without a look at the blocks.
  while ((blocks.clear(), input->next(&blocks))) {
    // Position k means the same bus in specs, channels, blocks, captures and the reader's infos.
    // decodeWholeBuses relies on this order again when it pairs specs[k] with (*out)[k].
    for (size_t k = 0; k < blocks.size() && k < captures.size(); ++k)
      captures[k].transitions.insert(captures[k].transitions.end(), blocks[k].begin(),
                                     blocks[k].end());
  }
  progress.finish();
  // The loop ends alike at the end of the capture and on a failure; only the error text tells them
  // apart.
  if (!input->error().empty()) return inputError(input->error());
  // An interrupt may have cut the reading short, so captures that could be partial are not
  // decoded.
  if (interrupted()) {
    std::fprintf(stderr, "lindec: interrupted\n");
    return exitCodeOf(Outcome::Interrupted);
  }
  for (size_t k = 0; k < specs.size(); ++k) {
    auto bus = std::make_unique<WholeDecode>();
    bus->held = std::make_unique<WholeDecode::Held>();
    // The cast assigns only the CaptureInfo part of the capture; its transitions are moved in
    // separately on the next line.
    static_cast<capture::CaptureInfo&>(bus->capture) = input->infos()[k];
    bus->capture.transitions = std::move(captures[k].transitions);
    bus->busName = bus->capture.channel;
    // The check uses the resolved channel names, so a channel given once by number and once by
    // name is caught.
    for (const auto& other : *out) {
      if (other->busName == bus->busName) {
        return usageError("--bus names channel '" + bus->busName + "' twice");
      }
    }
    if (Step step = checkEndTime(request, bus->capture); step.ends()) return step.code();
    // The buses share one capture, so its note is given once, with the first.
    if (k == 0) noteCapture(request, bus->capture);
    // Inverted before the filter below, so that the filter and the pulse counts see the same
    // levels as the decoder.
    if (request.invert) capture::invertLevels(&bus->capture);
    // Each bus's line is filtered, and its short pulses counted, on its own.
    bus->held->noise = std::make_unique<LineNoise>(request, true, bus->busName);
    bus->held->noise->filterWhole(&bus->capture);
    out->push_back(std::move(bus));
  }
  return Step::goOn();
}

// The capture's one channel read whole and decoded.
Step decodeOneCapture(const DecodeRequest& request, WholeDecode* out) {
  std::string error;
  // Made before anything else, because reading stores the line noise in it and passOverCapture its
  // temporary files and the pass.
  out->held = std::make_unique<WholeDecode::Held>();
  out->capturePath = request.capturePath;
  out->progress = request.progress;
  // Checked before the plug-in is loaded and the capture read, so that a mistyped LDF path is told
  // at once and not after a long read.
  if (!checkLdfReadable(request.options, &error)) return inputError(error);
  if (!out->plugin.load(request.pluginPath, &error)) return inputError(error);
  Progress progress(progressWanted(request.progress));
  out->held->noise = std::make_unique<LineNoise>(request, true);
  if (Step step = readInput(request, progress, &out->capture, out->held->noise.get()); step.ends())
    return step.code();
  catchInterrupts();
  // With --ldf auto the LDF option is taken out first, so that the inferred one passOverCapture
  // appends is the only one.
  PluginOptions options = request.inferLdf ? optionsWithoutLdf(request) : request.options;
  return passOverCapture(request, options, request.inferLdf, progress, out);
}

}  // namespace

// Fills *out with one decode per bus in the order of the specs, or a single one without --bus.
// With --bus all channels are read first and then decoded one after another. When a step ends the
// run, *out may already hold entries that were never decoded, so the caller must test the Step
// before using them.
Step decodeWholeBuses(const std::vector<std::string>& args, const char* command, const char* usage,
                      const std::vector<FlagSpec>& extraFlags, ParsedArguments* parsed,
                      std::vector<std::unique_ptr<WholeDecode>>* out) {
  setDecodeCommand(command, usage);
  DecodeRequest request;
  request.command = kReportCommand;
  std::string error;
  if (!parseRequest(args, &request, &error, &extraFlags, parsed)) return usageError(error);
  if (Step step = refuseOutputOverInput(request, *parsed); step.ends()) return step.code();
  if (request.buses.empty()) {
    out->push_back(std::make_unique<WholeDecode>());
    return decodeOneCapture(request, out->back().get());
  }
  Progress progress(progressWanted(request.progress));
  std::vector<BusSpec> specs;
  if (Step step = resolveBuses(request, progress, &specs); step.ends()) return step.code();
  // Every named LDF is tried before the capture is read, so a bad path for the last bus does not
  // cost the read and the decodes before it. "auto" and an empty LDF name no file and are passed
  // over.
  for (const BusSpec& spec : specs) {
    if (spec.ldf == "auto" || spec.ldf.empty()) continue;
    if (!checkLdfReadable({{kLdfDescriptor, spec.ldf}}, &error)) return inputError(error);
  }
  catchInterrupts();
  if (Step step = readBusCaptures(request, specs, progress, out); step.ends()) return step.code();
  for (size_t k = 0; k < specs.size(); ++k) {
    WholeDecode& bus = *(*out)[k];
    bus.capturePath = request.capturePath;
    bus.progress = request.progress;
    // A bus takes its LDF from its own spec alone: a named file is added below, "auto" is inferred
    // in passOverCapture, and an empty one leaves the options without any.
    PluginOptions options = optionsWithoutLdf(request);
    if (!specs[k].ldf.empty() && specs[k].ldf != "auto") {
      options.emplace_back(kLdfDescriptor, specs[k].ldf);
    }
    // Each decode has its own loader, since instanceOf() needs the plug-in's entry for as long as
    // that decode is in use.
    if (!bus.plugin.load(request.pluginPath, &error)) return inputError(error);
    if (Step step = passOverCapture(request, options, specs[k].ldf == "auto", progress, &bus);
        step.ends()) {
      return step.code();
    }
  }
  return Step::goOn();
}

namespace {

// Loads the plug-in the request names; the signal tables need this
// command's own. The exit code after saying why it cannot be, else goes on.
Step loadPlugin(const DecodeRequest& request, host::PluginLoader* plugin) {
  std::string error;
  if (!plugin->load(request.pluginPath, &error)) return inputError(error);
  if ((request.format == OutputFormat::SignalsCsv ||
       request.format == OutputFormat::SignalsJsonl) &&
      !access::isOwnPlugin(plugin->entry())) {
    return usageError("signal tables read the LDF database of the plug-in built with lindec; '" +
                      request.pluginPath + "' is another build");
  }
  return Step::goOn();
}

// Checks run from cheap to costly: the arguments, then the LDF, then the plug-in, and only then
// the capture. When several things are wrong, the first in this order gives the message and the
// exit code.
int runDecodeCommand(const std::vector<std::string>& args, bool stats) {
  setDecodeCommand(stats ? "stats" : "decode", stats ? kStatsUsage : kUsage);
  DecodeRequest request;
  request.stats = stats;
  request.command = stats ? kStatsCommand : kDecodeCommand;
  std::string error;
  // Help is looked for ahead of the parsing, so it is shown even when other arguments would be
  // refused.
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::printf("%s%s%s", stats ? kStatsUsage : kUsage, stats ? kStatsAbout : kAbout,
                  optionsHelp(request.command).c_str());
      return ExitOk;
    }
  }
  if (!parseRequest(args, &request, &error)) return usageError(error);
  if (request.format == OutputFormat::Pcapng && request.outputPath.empty() && isTerminal(stdout)) {
    return usageError("pcapng is a binary file: give -o FILE.pcapng, or redirect or pipe stdout");
  }
  PhaseTimes times(request.timings);
  // Leaves before the LDF checks below, since with --bus each bus brings its own LDF.
  if (!request.buses.empty()) {
    host::PluginLoader plugin;
    if (Step step = loadPlugin(request, &plugin); step.ends()) return step.code();
    Progress progress(progressWanted(request.progress));
    return runBusDecode(request, plugin, progress, times);
  }
  const bool withLdf = request.inferLdf || !ldfOption(request).empty();
  // Frames and signals come from layers 2 and 3, which only an LDF opens.
  if (!withLdf && request.format != OutputFormat::Text && request.format != OutputFormat::Jsonl) {
    return usageError(
        "--format pcapng and the signal tables need the cluster's LDF: give --ldf FILE, or "
        "--ldf auto to infer the cluster from the capture");
  }
  if (!withLdf && (request.layers.count(2) || request.layers.count(3))) {
    return usageError(
        "layers 2 and 3 decode frames and signals with the cluster's LDF: give --ldf FILE, or "
        "--ldf auto to infer the cluster from the capture");
  }
  if (!checkLdfReadable(request.options, &error)) return inputError(error);
  // Every window's pass and the statistics load the LDF anew.
  TemporaryLdf copied;
  // Kept before the option can be changed to a temporary copy's path, so that the content check
  // has the name as it was given.
  const std::string givenLdf = ldfOption(request);
  if (!spoolStreamedLdf(&request.options, &copied, &error)) return inputError(error);
  if (Step step = checkLdfContent(request.options, givenLdf); step.ends()) return step.code();

  host::PluginLoader plugin;
  if (Step step = loadPlugin(request, &plugin); step.ends()) return step.code();

  Progress progress(progressWanted(request.progress));
  // --ldf auto cannot be streamed this way: the cluster has to be inferred from the whole capture
  // before the first window can be decoded with it.
  if (request.window > 0 && !request.inferLdf)
    return streamCapture(request, plugin, progress, times);
  capture::Capture capture;
  LineNoise noise(request, wantsLinePulses(request, withLdf));
  if (Step step = readInput(request, progress, &capture, &noise); step.ends()) return step.code();
  times.done("read capture");
  catchInterrupts();

  // A copy, so that the inferred LDF is added to these options and not to the request's own.
  PluginOptions options = request.options;
  // Declared outside the block that fills it, because the options name its file until the last
  // pass and the statistics have loaded it.
  TemporaryLdf inferred;
  if (request.inferLdf) {
    infer::InferredCluster cluster;
    if (Step step =
            inferredLdfOptions(request, plugin, capture, progress, &inferred, &options, &cluster);
        step.ends()) {
      return step.code();
    }
    noteInferredCluster(cluster, "", true);
  }

  // Only an inferred LDF gets here with a window, as other windowed runs went to streamCapture.
  // The feed is made from the capture already in memory, which has to stay until the decode is
  // done.
  if (request.window > 0) {
    Feed feed = feedOf(capture);
    return streamDecode(request, plugin, feed, options, withLdf, times, noise);
  }
  Pass pass;
  std::set<std::string> fromResolution;
  if (Step step = runPass(request, plugin, capture, options, progress, &fromResolution, &pass);
      step.ends()) {
    return step.code();
  }
  times.done("decode");
  host::Host& host = *pass.host;
  const std::vector<host::LayerResult>& results = pass.result.results;
  noteFilledJitter(request, fromResolution, host, capture);
  // A layer 1 that ends with -2 while loading an LDF could not load it.
  const bool ldfFailed = withLdf && !interrupted() && pass.result.ldfLoadFailed();

  OutputChoice choice;
  choice.layers = request.layers;
  // An empty choice stands for every layer that has a decoder, for example layer 1 alone when
  // there is no LDF.
  if (choice.layers.empty()) {
    for (const auto& decoder : host.decoders())
      choice.layers.insert(decoder.layer);
  }
  // Only the plug-in built with this command has a known instance layout;
  // the view tells it by the loaded module's build id.
  for (const auto& decoder : host.decoders()) {
    if (decoder.layer == 3) choice.instance = access::viewInstance(plugin.entry(), decoder.context);
  }
  choice.threads = parallel::threadCount(request.threads);
  choice.stop = interrupted;
  choice.colour = request.format == OutputFormat::Text &&
                  (request.colour == "always" ||
                   (request.colour == "auto" && request.outputPath.empty() && isTerminal(stdout)));
  OutputFile output;
  std::FILE* out = openOutput(request, &output, &error);
  if (out == nullptr) return inputError(error);
  // The values follow the order of the struct's fields. The empty braces stand for the instance,
  // which the loop below sets to layer 2's, while choice.instance is layer 3's.
  StatsSource statsSource{&host,
                          &results,
                          capture.transitions,
                          capture.samplePeriodNs,
                          optionValue(options, kLdfDescriptor),
                          optionValue(options, kCompositeDescriptor),
                          {},
                          noise.pulses()};
  for (const auto& decoder : host.decoders()) {
    if (decoder.layer == 2) {
      statsSource.instance = access::viewInstance(plugin.entry(), decoder.context);
    }
  }
  std::vector<std::string> timing;
  // The writers reach these texts through a pointer, so the vector is declared outside the block.
  // A pass that failed gets no timing.
  if (request.timing && pass.result.passed) {
    timing = timingByRecord(statsSource);
    choice.layer2Timing = &timing;
  }
  // Quiet runs still show a load that failed or complained.
  if (!request.jsonl &&
      (!request.quiet || ldfFailed || hasLineWith(host.log(), {"ERROR", "WARNING"}))) {
    for (const std::string& line : host.log())
      std::fprintf(stderr, "%s\n", text::escapeForMessage(line).c_str());
    // Left out after a failed load, which sayLdfFailed reports further down with the exit code.
    if (!ldfFailed) noteLdfErrors(host.log());
  }
  bool written = true;
  if (request.stats) {
    // A failed pass writes no statistics; its message and exit code follow after the output is
    // flushed.
    if (pass.result.passed) {
      if (auto line = writeStats(out, statsSource, request.statsJson)) noise.hint(*line);
    }
  } else {
    switch (request.format) {
      case OutputFormat::Jsonl:
        writeJsonLines(out, host, reportOptions(host.options(), fromResolution, capture.channel),
                       results, choice);
        break;
      case OutputFormat::Text: {
        const KeptRecords kept(results, request.filter);
        choice.kept = &kept;
        if (request.recordsView || !withLdf) {
          if (!request.recordsView && !request.quiet) {
            std::fprintf(stderr,
                         "lindec: note: without an LDF only layer 1 decodes: its fields follow "
                         "(--ldf auto infers the cluster and shows one line per frame)\n");
          }
          writeText(out, host, results, choice);
        } else {
          FrameViewChoice frames;
          frames.kept = &kept;
          frames.colour = choice.colour;
          frames.names = clusterNamesOf(choice.instance);
          frames.instance = choice.instance;
          writeFrameView(out, host, results, frames);
          // The meter that a windowed run feeds window by window gets the whole capture here as a
          // single window. It is null when no measurement is wanted.
          if (auto meter = noise.meter(capture.samplePeriodNs)) {
            meter->add(wholeWindow(capture.transitions, results));
            noise.hint(meter->finish());
          }
        }
        // `kept` ends with this block, so the pointer to it must not stay in `choice`.
        choice.kept = nullptr;
        break;
      }
      case OutputFormat::Pcapng:
        // The database comes from layer 2's instance. The other writers here read layer 3's
        // through `choice`.
        written = writeLinPcapng(out, capture.channel, results, statsSource.instance.database());
        break;
      case OutputFormat::SignalsCsv:
        writeSignalsCsv(out, results, choice.instance);
        break;
      case OutputFormat::SignalsJsonl:
        writeSignalsJsonl(out, results, choice.instance);
        break;
    }
  }
  // As in streamDecode, the flush runs even when the writer has already failed.
  written = std::fflush(out) == 0 && written;
  // Only a complete output of a run that was not stopped takes the file's name.
  if (written && output.isOpen() && pass.result.passed && !interrupted() && !ldfFailed) {
    written = output.commit(&error);
  }
  if (!written) {
    return outputWriteFailed(request.outputPath, error);
  }
  times.done("write records");

  // The order of these tests settles the exit code when several hold. An interrupt comes ahead of
  // a failed pass, since the stop itself can be why the pass did not end well; ldfFailed is
  // already false after an interrupt.
  if (interrupted()) {
    std::fprintf(stderr, "lindec: interrupted\n");
    return exitCodeOf(Outcome::Interrupted);
  }
  if (ldfFailed) {
    sayLdfFailed(request);
    return exitCodeOf(Outcome::LdfRefused);
  }
  if (!pass.result.passed) {
    std::fprintf(stderr, "lindec: %s\n", pass.result.error.c_str());
    return exitCodeOf(Outcome::PluginFailed);
  }
  if (!hasSyncField(results)) warnOfQuietChannel(request, capture, edgeCount(capture.transitions));
  if (withLdf && !request.inferLdf) {
    // The census a windowed run takes along the way is made here in one go from the finished
    // results.
    IdCensus census;
    census.add(results);
    census.note(ldfOption(request));
  }
  return ExitOk;
}

}  // namespace

int runDecode(const std::vector<std::string>& args) {
  return runDecodeCommand(args, false);
}

int runStats(const std::vector<std::string>& args) {
  return runDecodeCommand(args, true);
}

}  // namespace lindec::cli
