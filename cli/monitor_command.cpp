#include "cli/monitor_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "cli/bus_decode.h"
#include "cli/capture_input.h"
#include "cli/decode_command.h"
#include "cli/decode_request.h"
#include "cli/decode_setup.h"
#include "cli/decode_steps.h"
#include "cli/decode_stream.h"
#include "cli/exit_codes.h"
#include "cli/ldf_spool.h"
#include "cli/line_noise.h"
#include "monitor/frame_feed.h"
#include "monitor/monitor_loop.h"
#include "monitor/terminal_session.h"
#include "monitor/window_frames.h"
#include "parallel/ordered_tasks.h"
#include "session/bus_engines.h"

namespace lindec::cli {

namespace {

constexpr const char* kMonitorUsage =
    "usage: lindec monitor CAPTURE|- [--ldf FILE|auto] [--bus CHANNEL[:LDF]]... [--realtime] "
    "[OPTIONS]\n";
constexpr const char* kMonitorAbout =
    "\n"
    "A live view of the bus in the terminal: one row per identifier with its name, last data,\n"
    "signal values, count, period, faults by kind and the time since it was last seen, under a\n"
    "line of the bus's load, frames per second, errors, wake-ups and sleeps. A pipe or a raw\n"
    "stream is shown as it comes; a finished capture as fast as it decodes, or at the pace of\n"
    "its bus time with --realtime, and the view stays until q.\n"
    "\n"
    "keys: q quit, p pause, c clear the counts, e only identifiers with errors,\n"
    "      s the table or the latest frames\n"
    "\n"
    "options:\n";

// Frames per window of a live input: few, so that a window, and with it
// its frames, is handed on soon after its traffic was read. A finished
// capture has decode's windows, whose pass and LDF load cost little beside
// their records.
constexpr uint64_t kLiveWindowFrames = 8;
// Windows in flight on a live input: the engine waits for this many to be
// cut before it hands the first on, so few keep the view close to the bus.
constexpr size_t kLiveWindowsAhead = 2;
// How long the view waits, once closed, for the decode to stop; a read
// blocked on a quiet pipe does not wake for it, and the process then ends
// without it.
constexpr auto kStopWait = std::chrono::milliseconds(1000);
// Transitions a read of a live input hands on at most: a few frames, so a
// slow line's frames are not held back until a large block fills.
constexpr size_t kLiveBlockTransitions = 256;

// The monitor's own flags, beside the decoding commands' it takes.
const std::vector<FlagSpec>& monitorFlags() {
  static const std::vector<FlagSpec> flags = {
      {"realtime", false, false, nullptr, "replays a finished capture at the pace of its bus time"},
  };
  return flags;
}

// One bus on its way to the view.
struct MonitoredBus {
  BusSpec spec;
  std::string name;
  PluginOptions options;
  TemporaryLdf inferred;
  TemporaryLdf copied;  // an LDF given as a stream, which every window reads
  host::Host probe;
  std::unique_ptr<monitor::WindowFrames> frames;
};

// The one channel of a plain decode as a multi-channel stream, inverted
// as asked and through the request's glitch filter, as decode reads it; on
// a live input it says how far the line has been read and decided.
class OneChannel final : public capture::MultiTransitionStream {
 public:
  OneChannel(std::unique_ptr<capture::TransitionStream> stream, const DecodeRequest& request)
      : stream_(std::move(stream)), noise_(request, false), invert_(request.invert) {
    infos_.push_back(stream_->info());
    noise_.setSamplePeriod(stream_->info().samplePeriodNs);
  }
  bool next(std::vector<std::vector<host::Transition>>* blocks) override {
    blocks->resize(1);
    auto raw = [this](std::vector<host::Transition>* block) {
      if (!stream_->next(block)) return false;
      if (invert_) capture::invertLevels(block);
      return true;
    };
    if (noise_.active() ? noise_.next(raw, &(*blocks)[0]) : raw(&(*blocks)[0])) return true;
    error_ = stream_->error();
    infos_[0] = stream_->info();  // final now: counts and notes of the whole read
    return false;
  }
  int64_t streamTime() const { return noise_.decidedUntil(stream_->streamTime()); }
  bool caughtUp() const { return stream_->caughtUp(); }

 private:
  std::unique_ptr<capture::TransitionStream> stream_;
  LineNoise noise_;
  bool invert_;
};

// Several buses' channels read at once, each inverted as asked and through
// its own glitch filter.
class FilteredChannels {
 public:
  FilteredChannels(capture::MultiTransitionStream& input, const DecodeRequest& request,
                   const std::vector<std::string>& names)
      : input_(input), invert_(request.invert) {
    for (size_t k = 0; k < names.size(); ++k) {
      noise_.push_back(std::make_unique<LineNoise>(request, false, names[k]));
      noise_.back()->setSamplePeriod(input.infos()[k].samplePeriodNs);
    }
  }
  bool next(std::vector<std::vector<host::Transition>>* blocks) {
    if (ended_) return false;
    std::vector<std::vector<host::Transition>> raw;
    const bool more = input_.next(&raw);
    raw.resize(noise_.size());
    blocks->assign(noise_.size(), {});
    for (size_t k = 0; k < noise_.size(); ++k) {
      if (invert_) capture::invertLevels(&raw[k]);
      if (!noise_[k]->active()) {
        (*blocks)[k] = std::move(raw[k]);
      } else if (more) {
        noise_[k]->push(raw[k], &(*blocks)[k]);
      } else {
        noise_[k]->end(&(*blocks)[k]);
      }
    }
    // What the filters still held is handed on once the input has ended.
    ended_ = !more;
    return more || std::any_of(blocks->begin(), blocks->end(), [](auto& b) { return !b.empty(); });
  }

 private:
  capture::MultiTransitionStream& input_;
  bool invert_;
  std::vector<std::unique_ptr<LineNoise>> noise_;
  bool ended_ = false;
};

// The descriptor keys come from: standard input when it is a terminal; the
// controlling terminal when standard input carries the capture. -1 when
// neither is.
int keyInput(const DecodeRequest& request) {
  if (::isatty(STDIN_FILENO)) return STDIN_FILENO;
  if (request.capturePath != "-") return -1;
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty >= 0 && ::isatty(tty)) return tty;
  if (tty >= 0) ::close(tty);
  return -1;
}

}  // namespace

int runMonitor(const std::vector<std::string>& args) {
  setDecodeCommand("monitor", kMonitorUsage);
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::vector<FlagSpec> flags = flagsOf(kMonitorCommand);
      flags.insert(flags.end(), monitorFlags().begin(), monitorFlags().end());
      std::printf("%s%s%s", kMonitorUsage, kMonitorAbout, describeFlags(flags).c_str());
      return ExitOk;
    }
  }
  DecodeRequest request;
  request.command = kMonitorCommand;
  ParsedArguments parsed;
  std::string error;
  if (!parseRequest(args, &request, &error, &monitorFlags(), &parsed)) return usageError(error);
  const bool realtime = parsed.has("realtime");
  // The view needs a terminal to draw on and keys to answer; elsewhere a
  // listing is what decode writes.
  if (!::isatty(STDOUT_FILENO)) {
    std::fprintf(stderr,
                 "lindec monitor: standard output is not an interactive terminal; "
                 "lindec decode writes the frames as a listing\n");
    return ExitUsage;
  }
  const int keys = keyInput(request);
  if (keys < 0) {
    std::fprintf(stderr,
                 "lindec monitor: standard input is not an interactive terminal, so no key could "
                 "stop the view; lindec decode writes the frames as a listing\n");
    return ExitUsage;
  }
  if (request.inferLdf && request.capturePath == "-") {
    return usageError(
        "--ldf auto infers the cluster from the whole capture before showing it: give a file, "
        "not standard input");
  }
  if (!checkLdfReadable(request.options, &error)) return inputError(error);
  host::PluginLoader plugin;
  if (!plugin.load(request.pluginPath, &error)) return inputError(error);
  // Nothing may write to the terminal beneath the view.
  request.progress = "never";
  // The view's closing, not Ctrl-C (a key in raw mode), stops the decode.
  monitor::FrameQueue queue;
  request.stop = [&queue] { return queue.stopped(); };
  Progress progress(false);

  std::vector<BusSpec> specs = {{request.channel, request.inferLdf ? "auto" : ldfOption(request)}};
  if (!request.buses.empty()) {
    specs.clear();
    if (int code = resolveBuses(request, progress, &specs); code >= 0) return code;
  }
  // A pipe, a raw stream or a file followed as it grows is read as it
  // comes; one bus's is decoded live, each frame handed on once complete.
  const bool live = request.follow || request.capturePath == "-" || request.input.rawStream;
  std::unique_ptr<capture::MultiTransitionStream> input;
  OneChannel* one = nullptr;
  capture::ReadOptions readOptions = readOptionsOf(request, progress);
  readOptions.progress = nullptr;
  readOptions.live = live && request.buses.empty();
  if (live && !request.buses.empty()) readOptions.blockTransitions = kLiveBlockTransitions;
  if (request.buses.empty()) {
    auto stream = openCaptureInput(request.input, readOptions, &error);
    if (stream) input = std::make_unique<OneChannel>(std::move(stream), request);
    one = static_cast<OneChannel*>(input.get());
  } else {
    std::vector<std::string> channels;
    for (const BusSpec& spec : specs)
      channels.push_back(spec.channel);
    input = openCaptureInputChannels(request.input, readOptions, channels, &error);
  }
  if (!input) return inputError(error);
  for (const capture::CaptureInfo& info : input->infos())
    if (int code = checkEndTime(request, info); code >= 0) return code;

  std::vector<std::unique_ptr<MonitoredBus>> buses;
  std::vector<session::BusEngine> engines;
  std::vector<std::string> names;
  const unsigned threads = parallel::threadCount(request.threads);
  for (size_t k = 0; k < specs.size(); ++k) {
    auto bus = std::make_unique<MonitoredBus>();
    bus->spec = specs[k];
    bus->name = input->infos()[k].channel;
    for (const auto& other : buses) {
      if (other->name == bus->name)
        return usageError("--bus names channel '" + bus->name + "' twice");
    }
    bus->options = optionsWithoutLdf(request);
    if (bus->spec.ldf == "auto") {
      infer::InferredCluster cluster;
      if (int code = inferChannelLdf(request, plugin, progress, bus->spec.channel, bus->name,
                                     &bus->inferred, &bus->options, &cluster);
          code >= 0) {
        return code;
      }
    } else if (!bus->spec.ldf.empty()) {
      bus->options.emplace_back(kLdfDescriptor, bus->spec.ldf);
      if (!checkLdfReadable(bus->options, &error)) return inputError(error);
      if (!spoolStreamedLdf(&bus->options, &bus->copied, &error)) return inputError(error);
    }
    session::BusEngine engine;
    std::set<std::string> fromResolution;
    if (int code = prepareStreamEngine(request, plugin, input->infos()[k], bus->options,
                                       &bus->probe, &fromResolution, &engine.options);
        code >= 0) {
      return code;
    }
    analysis::AnalysisSetup figures;
    figures.samplePeriodNs = input->infos()[k].samplePeriodNs;
    figures.layer2 = !optionValue(bus->options, kLdfDescriptor).empty();
    bus->frames = std::make_unique<monitor::WindowFrames>(k, queue, std::move(figures));

    engine.options.threads = threads;
    if (one != nullptr && live) {
      engine.options.live.enabled = true;
      engine.options.live.streamTime = [one] { return one->streamTime(); };
      engine.options.live.caughtUp = [one] { return one->caughtUp(); };
    } else if (live) {
      // Several buses have no live reading: small windows, few ahead, keep
      // the view near the line.
      engine.options.cutter.framesPerWindow = kLiveWindowFrames;
      engine.options.ahead = kLiveWindowsAhead;
    } else {
      engine.options.ahead = std::max<size_t>(2, threads / specs.size() + 2);
    }
    engine.consumer = bus->frames.get();
    engines.push_back(std::move(engine));
    names.push_back(request.buses.empty() ? std::string() : bus->name);
    buses.push_back(std::move(bus));
  }

  // The decode runs beside the view; its end, and why it failed, come
  // through the queue.
  int failure = ExitOk;
  std::promise<void> decoded;
  std::future<void> decodeDone = decoded.get_future();
  std::thread decoder([&] {
    std::unique_ptr<FilteredChannels> filtered;
    if (one == nullptr) filtered = std::make_unique<FilteredChannels>(*input, request, names);
    auto read = [&](std::vector<std::vector<host::Transition>>* blocks) {
      if (queue.stopped()) return false;
      if (!(filtered ? filtered->next(blocks) : input->next(blocks))) return false;
      blocks->resize(buses.size());
      return true;
    };
    const std::vector<session::EngineResult> results =
        session::runBusEngines(engines, threads, read);
    std::string why;
    if (!input->error().empty()) {
      why = input->error();
      failure = ExitUsage;
    }
    for (size_t k = 0; k < results.size() && why.empty(); ++k) {
      if (results[k].passed || results[k].stopped || queue.stopped()) continue;
      why = (names[k].empty() ? "" : "bus " + names[k] + ": ") + results[k].error;
      failure = ExitLayerFailed;
    }
    queue.end(why);
    decoded.set_value();
  });

  monitor::TerminalSession terminal;
  monitor::LoopEnd end = monitor::LoopEnd::FeedFailed;
  if (!terminal.open(keys, STDOUT_FILENO, &error)) {
    queue.stop();
    decoder.join();
    std::fprintf(stderr, "lindec monitor: %s\n", error.c_str());
    return ExitUsage;
  }
  monitor::LoopSetup loop;
  loop.busNames = names;
  loop.realtime = realtime;
  loop.live = live;
  end = monitor::runMonitor(terminal, queue, loop);
  terminal.close();
  queue.stop();

  // What the decoder had to say of its LDF, as decode says it: always
  // when the run failed, else when the load complained.
  for (const auto& bus : buses) {
    const std::vector<std::string> log = bus->frames->firstLog();
    if (end != monitor::LoopEnd::FeedFailed && !hasLineWith(log, {"ERROR", "WARNING"})) continue;
    for (const std::string& line : log) {
      std::fprintf(stderr, "%s%s\n",
                   request.buses.empty() ? "" : ("lindec: bus " + bus->name + ": ").c_str(),
                   line.c_str());
    }
  }
  int code = ExitOk;
  if (end == monitor::LoopEnd::Interrupted) code = ExitInterrupted;
  if (end == monitor::LoopEnd::FeedFailed) {
    std::fprintf(stderr, "lindec monitor: %s\n", queue.error().c_str());
    code = failure == ExitOk ? ExitLayerFailed : failure;
  }
  if (decodeDone.wait_for(kStopWait) != std::future_status::ready) {
    // The decode waits on input that has not come; nothing of it is needed.
    std::fflush(nullptr);
    std::_Exit(code);
  }
  decoder.join();
  if (request.buses.empty()) noteCapture(request, input->infos()[0]);
  return code;
}

}  // namespace lindec::cli
