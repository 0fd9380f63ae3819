/*
 * Decodes several buses of one capture side by side and writes them as one output. The --bus
 * values become specs, each spec becomes a Bus with its own options, glitch stage, probe and
 * writer, and a session engine per bus cuts and decodes that bus's windows. The engines pull
 * blocks of transitions through one shared reader, either channel by channel or all channels
 * together, and hand results to the writers, which share a merger unless statistics were asked
 * for. Afterwards the writers are finished or the statistics printed, and the output is committed
 * once every bus has passed. Finding the channels for "all" and inferring an LDF for "auto" each
 * read the capture beforehand.
 */
#include "cli/bus_decode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "analysis/analysis_text.h"
#include "capture/channel_streams.h"
#include "cli/capture_input.h"
#include "cli/decode_steps.h"
#include "cli/exit_codes.h"
#include "cli/json.h"
#include "cli/ldf_complaints.h"
#include "cli/ldf_spool.h"
#include "cli/memory_file.h"
#include "cli/output_file.h"
#include "cli/pcapng_output.h"
#include "cli/signal_table.h"
#include "cli/stats_output.h"
#include "cli/window_writer.h"
#include "infer/ldf_writer.h"
#include "parallel/ordered_tasks.h"
#include "session/break_finder.h"
#include "session/bus_engines.h"
#include "text/escaped.h"

namespace lindec::cli {

namespace {

constexpr const char* kAllBuses = "all";

// One bus on its way through the decode.
struct Bus {
  // Engines and writers keep pointers to members of this struct, so each Bus is held by unique_ptr
  // and stays at one address while the vector of buses grows.
  BusSpec spec;
  std::string name;       // its channel's name in the capture
  PluginOptions options;  // its pass's, the LDF included
  // The options hold just the path of this file, so the object has to live as long as the bus is
  // being decoded.
  TemporaryLdf inferred;
  TemporaryLdf copied;  // an LDF given as a stream, which every window reads
  host::Host probe;
  std::set<std::string> fromResolution;
  std::unique_ptr<StatsSession> stats;
  std::unique_ptr<WindowWriter> writer;
  size_t edges = 0;
  // -1 until the first transition arrives, which then sets the level without counting as an edge.
  int lastLevel = -1;
  IdCensus census;  // with an LDF file: whether the bus's identifiers are in it
  std::unique_ptr<LineNoise> noise;
  std::unique_ptr<analysis::LineQualityMeter> lineMeter;
};

capture::ReadOptions busReadOptions(const DecodeRequest& request, Progress& progress,
                                    const std::string& channel) {
  capture::ReadOptions options = readOptionsOf(request, progress);
  options.channel = channel;
  options.progress = nullptr;  // several reads at once: no one progress line
  return options;
}

// The channels on which a break and sync field appear: those `--bus all`
// takes. The capture is read once for all of them, and once more to decode,
// so it is a file, not standard input.
bool busesWithTraffic(const DecodeRequest& request, Progress& progress, std::vector<BusSpec>* out,
                      std::string* error) {
  if (request.capturePath == "-") {
    *error = "--bus all reads the capture twice: give a file, not standard input";
    return false;
  }
  if (request.input.rawStream) {
    *error =
        "--bus all looks for the channels with traffic in a capture that names them; with "
        "--input-format binary, name each bus's bit with --bus N";
    return false;
  }
  auto stream = capture::openCaptureChannels(request.capturePath,
                                             busReadOptions(request, progress, ""), {}, error);
  if (!stream) return false;
  const size_t count = stream->infos().size();
  std::vector<session::BreakFinder> finders(count, session::BreakFinder({}));
  // Transitions are numbered per channel across blocks, so a break that spans two blocks is seen
  // as one run by its finder.
  std::vector<uint64_t> index(count, 0);
  // char and not bool: vector<bool> packs its elements into shared bytes, and the lane threads
  // below write neighbouring elements at the same time.
  std::vector<char> found(count, 0);
  // Channel k's next block: whether a break and sync field is in it.
  auto seek = [&](size_t k, const std::vector<host::Transition>& block) {
    for (const host::Transition& t : block) {
      // The block is const, so the inversion is done on a copy: with invert set, level 1 becomes 0
      // and level 0 becomes 1.
      const host::Transition seen{t.time, static_cast<uint8_t>((t.level != 0) != request.invert)};
      // The rest of the block is skipped after a hit, which is fine because neither caller uses
      // this finder again once found[k] is set.
      if (finders[k].take(index[k]++, seen)) return true;
    }
    return false;
  };
  if (stream->readsLanesApart()) {
    // Each channel on a thread of its own, and only until it shows one:
    // then the quiet channels alone read on.
    std::vector<std::thread> lanes;
    for (size_t k = 0; k < count; ++k) {
      lanes.emplace_back([&, k] {
        std::vector<host::Transition> block;
        // The test of found[k] comes first, so a lane that has shown its field asks the reader for
        // no further block.
        while (!found[k] && stream->nextLane(k, &block)) {
          found[k] = seek(k, block);
          block.clear();
        }
        // Reached both after a hit and at the end of the data, so the stream learns in either case
        // that nobody will take more from lane k.
        stream->leaveLane(k);
      });
    }
    for (std::thread& lane : lanes)
      lane.join();
  } else {
    std::vector<std::vector<host::Transition>> blocks;
    // The comma expression empties the blocks before every read, and the result of next() alone
    // decides whether the loop goes on.
    while ((blocks.clear(), stream->next(&blocks))) {
      for (size_t k = 0; k < blocks.size() && k < count; ++k)
        if (!found[k]) found[k] = seek(k, blocks[k]);
    }
  }
  // The loops end in the same way on the end of the data and on a failed read, so the error has to
  // be asked for here before `found` is believed.
  if (!stream->error().empty()) {
    *error = stream->error();
    return false;
  }
  // Channels are added in the capture's own order and with an empty LDF, so buses found this way
  // are decoded without one.
  for (size_t k = 0; k < count; ++k)
    if (found[k]) out->push_back({stream->infos()[k].channel, ""});
  if (out->empty()) {
    *error = request.capturePath + ": no channel shows a break and sync field";
    return false;
  }
  return true;
}

// A bus's line of the cross-bus table.
std::string busRow(const std::string& name, size_t width, const analysis::BusAnalysis& a) {
  // The load is a fraction: 0.125 is shown as 12.5 %.
  char line[160];
  std::snprintf(line, sizeof line, "  %-*s %8llu %8llu %7.1f %%\n", static_cast<int>(width),
                name.c_str(), static_cast<unsigned long long>(a.bus.frames),
                static_cast<unsigned long long>(a.bus.errors), a.bus.load * 100.0);
  return line;
}

}  // namespace

bool parseBusSpecs(const std::vector<std::string>& values, std::vector<BusSpec>* buses,
                   std::string* error) {
  for (const std::string& value : values) {
    // The first colon splits the value, so the LDF's path may contain more of them:
    // "LIN1:C:/a.ldf" gives channel "LIN1" and LDF "C:/a.ldf".
    const size_t colon = value.find(':');
    BusSpec spec{value.substr(0, colon), colon == std::string::npos ? "" : value.substr(colon + 1)};
    if (spec.channel.empty()) {
      *error = "--bus takes CHANNEL[:LDF] with a channel's name or number, not '" + value + "'";
      return false;
    }
    // "LIN1" is a bus without an LDF, but "LIN1:" is refused, because its colon announces a file
    // that is not named.
    if (colon != std::string::npos && spec.ldf.empty()) {
      *error = "--bus " + value + " names no LDF after the ':'";
      return false;
    }
    if (spec.channel == kAllBuses && (values.size() > 1 || !spec.ldf.empty())) {
      *error = "--bus all takes every channel with traffic, alone and without an LDF";
      return false;
    }
    buses->push_back(std::move(spec));
  }
  return true;
}

// On success the list holds real channels: a lone "all" is replaced by what the search found. A
// badly formed --bus ends as a usage error, whatever the search reports as an input error.
Step resolveBuses(const DecodeRequest& request, Progress& progress, std::vector<BusSpec>* specs) {
  std::string error;
  if (!parseBusSpecs(request.buses, specs, &error)) return usageError(error);
  if (specs->size() == 1 && (*specs)[0].channel == kAllBuses) {
    specs->clear();
    if (!busesWithTraffic(request, progress, specs, &error)) return inputError(error);
  }
  return Step::goOn();
}

// Loads the bus's whole channel into memory, infers its cluster and writes that as a temporary
// LDF. The path is appended to the bus's options after the write has succeeded, so from then on
// the bus is handled like one whose LDF was given.
Step inferChannelLdf(const DecodeRequest& request, host::PluginLoader& plugin, Progress& progress,
                     const std::string& channel, const std::string& busName, TemporaryLdf* ldf,
                     PluginOptions* options, infer::InferredCluster* cluster) {
  if (request.capturePath == "-") {
    return usageError("--bus " + channel +
                      ":auto reads the capture twice: give a file, not standard input");
  }
  std::string error;
  capture::Capture whole;
  auto again = openCaptureInput(request.input, busReadOptions(request, progress, channel), &error);
  if (!capture::readAll(std::move(again), &whole, &error)) return inputError(error);
  // Inversion comes before the glitch filter, as in the decode itself, so the cluster is inferred
  // from the same levels that the decode will see.
  if (request.invert) capture::invertLevels(&whole);
  if (request.glitch.kind != noise::GlitchRequest::Kind::Off) {
    LineNoise filter(request, false, busName);
    filter.filterWhole(&whole);
  }
  if (Step step = inferFromCapture(request, plugin, whole, progress, cluster); step.ends()) {
    return step.code();
  }
  if (!ldf->write(infer::writeLdf(*cluster, request.capturePath), &error)) return inputError(error);
  options->emplace_back(kLdfDescriptor, ldf->path());
  return Step::goOn();
}

// Problems with the specs, the LDFs and --only-bus are reported before the output is opened. From
// there the steps depend on each other: each bus gets its noise stage and probe before its writer
// and engine, all engines exist before the run, and the results are judged after it.
int runBusDecode(const DecodeRequest& request, host::PluginLoader& plugin, Progress& progress,
                 PhaseTimes& times) {
  std::string error;
  std::vector<BusSpec> specs;
  if (Step step = resolveBuses(request, progress, &specs); step.ends()) return step.code();
  catchInterrupts();
  std::vector<std::string> channels;
  for (const BusSpec& spec : specs)
    channels.push_back(spec.channel);
  // Every bus's channel read in one pass over the capture.
  std::unique_ptr<capture::MultiTransitionStream> input = openCaptureInputChannels(
      request.input, busReadOptions(request, progress, ""), channels, &error);
  if (!input) return inputError(error);
  std::vector<std::unique_ptr<Bus>> buses;
  for (size_t k = 0; k < specs.size(); ++k) {
    auto bus = std::make_unique<Bus>();
    bus->spec = specs[k];
    // The name comes from the capture, not the command line, since --bus also takes a channel's
    // number. This relies on infos() being in the order of `channels`.
    bus->name = input->infos()[k].channel;
    // Resolved names are compared, so a channel given once by number and once by name is caught as
    // a duplicate too.
    for (const auto& other : buses) {
      if (other->name == bus->name) {
        return usageError("--bus names channel '" + bus->name + "' twice");
      }
    }
    bus->options = optionsWithoutLdf(request);
    if (!bus->spec.ldf.empty() && bus->spec.ldf != "auto") {
      bus->options.emplace_back(kLdfDescriptor, bus->spec.ldf);
      if (!checkLdfReadable(bus->options, &error)) return inputError(error);
      // A stream can be read once, but every window opens the LDF; spooling therefore comes before
      // the content check and puts the copy's path to use through the options.
      if (!spoolStreamedLdf(&bus->options, &bus->copied, &error)) return inputError(error);
      if (Step step = checkLdfContent(bus->options, bus->spec.ldf, "bus " + bus->name + ": ");
          step.ends())
        return step.code();
    }
    buses.push_back(std::move(bus));
  }
  // --bus CHANNEL:auto: that bus's cluster from a layer-1 pass over it.
  for (auto& bus : buses) {
    // A second loop, so that every LDF named by the user has been checked before the slow
    // inference starts.
    if (bus->spec.ldf != "auto") continue;
    infer::InferredCluster cluster;
    if (Step step = inferChannelLdf(request, plugin, progress, bus->spec.channel, bus->name,
                                    &bus->inferred, &bus->options, &cluster);
        step.ends()) {
      return step.code();
    }
    noteInferredCluster(cluster, bus->name, false);
  }

  // The widest name sets the name column both in the statistics table and for the writers.
  size_t width = 0;
  std::string names;
  for (const auto& bus : buses) {
    width = std::max(width, bus->name.size());
    names += (names.empty() ? "'" : ", '") + bus->name + "'";
  }
  // These are matched against the names in the capture, so a channel number that served for --bus
  // is not accepted here unless it is also the name.
  for (const std::string& only : request.onlyBuses) {
    bool known = false;
    for (const auto& bus : buses)
      known = known || bus->name == only;
    if (!known) {
      return usageError("--only-bus names '" + only + "', not a bus; the buses are " + names);
    }
  }
  // The commit comes near the end of this function, and every return before it leaves the output
  // uncommitted.
  OutputFile output;
  std::FILE* out = openOutput(request, &output, &error);
  if (out == nullptr) return inputError(error);
  std::vector<std::string> interfaces;
  for (const auto& bus : buses)
    interfaces.push_back(bus->name);
  BusMerger merger(out, buses.size());
  if (!request.stats) {
    // One interface per bus, listed in bus order, so an interface's position equals the busIndex
    // given to that bus's writer below.
    if (request.format == OutputFormat::Pcapng) writeLinPcapngHeader(out, interfaces);
    if (request.format == OutputFormat::SignalsCsv) {
      std::string header = kSignalColumns;
      // Puts the bus column second: a header "a,b" becomes "a,bus,b".
      header.insert(header.find(',') + 1, "bus,");
      std::fprintf(out, "%s\n", header.c_str());
    }
  }

  std::mutex logMutex;
  std::vector<session::BusEngine> engines;
  const unsigned threads = parallel::threadCount(request.threads);
  for (size_t k = 0; k < buses.size(); ++k) {
    Bus& bus = *buses[k];
    // The options are asked, not the spec, because an inferred LDF has been added to them by now
    // and counts like a given one.
    const bool withLdf = !optionValue(bus.options, kLdfDescriptor).empty();
    if (!withLdf && request.format != OutputFormat::Text && request.format != OutputFormat::Jsonl &&
        !request.stats) {
      return usageError("bus " + bus.name +
                        " has no LDF: --format pcapng and the signal tables need one "
                        "(--bus CHANNEL:LDF or CHANNEL:auto)");
    }
    bus.noise = std::make_unique<LineNoise>(request, wantsLinePulses(request, withLdf), bus.name);
    bus.noise->setSamplePeriod(input->infos()[k].samplePeriodNs);
    PassSetup setup;
    setup.options = &bus.options;
    setup.jitterGiven = givenOption(request.options, kJitterDescriptor);
    setup.pluginPath = request.pluginPath;
    setup.progress = request.progress;
    PluginOptions passOptions;
    // Has to come before the writer and the engine are set up: it fills passOptions and
    // bus.fromResolution, and the report and the cutter below read the probe's options.
    if (Step step = startPluginDecoder(setup, plugin, bus.probe, input->infos()[k],
                                       &bus.fromResolution, &passOptions);
        step.ends()) {
      return step.code();
    }
    WindowWriterChoice choice;
    choice.format = request.format;
    // An inferred LDF was made from this bus's own traffic, so the comparison of identifiers is
    // kept for LDFs that were given.
    if (withLdf && bus.spec.ldf != "auto") choice.census = &bus.census;
    choice.recordsView = request.recordsView || !withLdf;
    choice.layers = request.layers;
    choice.filter = request.filter;
    choice.colour = false;
    choice.channel = bus.name;
    choice.options = reportOptions(bus.probe.options(), bus.fromResolution, bus.name);
    choice.interrupted = interrupted;
    // The name is captured by value because the function outlives this turn of the loop; the
    // request and the mutex belong to the whole run.
    choice.showLog = [&request, &logMutex, name = bus.name](const std::vector<std::string>& log) {
      // In quiet mode a log without an error or warning is dropped whole, while one that has
      // either is printed in full, so the message keeps its context.
      if (request.quiet && !hasLineWith(log, {"ERROR", "WARNING"})) return;
      std::lock_guard lock(logMutex);  // one bus's lines together
      for (const std::string& line : log)
        std::fprintf(stderr, "lindec: bus %s: %s\n", name.c_str(),
                     text::escapeForMessage(line).c_str());
      // Still under the lock, so the summary follows directly on the lines it sums up.
      if (const std::string summary = ldfErrorSummary(log); !summary.empty())
        std::fprintf(stderr, "lindec: bus %s: warning: %s\n", name.c_str(), summary.c_str());
    };
    const bool shown = request.onlyBuses.empty() || request.onlyBuses.count(bus.name);
    // Timing needs a session even without statistics, for the LDF it holds; the writer is given
    // the session itself just for --stats.
    if (request.stats || request.timing) {
      StatsSetup statsSetup;
      statsSetup.samplePeriodNs = input->infos()[k].samplePeriodNs;
      statsSetup.ldfPath = optionValue(bus.options, kLdfDescriptor);
      statsSetup.compositeConfig = optionValue(bus.options, kCompositeDescriptor);
      statsSetup.layer2 = withLdf;
      statsSetup.json = request.statsJson;
      if (request.stats) statsSetup.pulses = bus.noise->pulses();
      bus.stats = std::make_unique<StatsSession>(statsSetup);
      if (request.stats) choice.stats = bus.stats.get();
      choice.timing = request.timing;
      choice.timingLdf = bus.stats->ldf();
    }
    if (!request.stats) {
      // Hidden buses are attached as well, since the merger was built for the full number of
      // buses.
      choice.merger = &merger;
      choice.busIndex = k;
      choice.busName = bus.name;
      choice.busWidth = width;
      // A bus the views leave out still says how far it got.
      choice.hidden = !shown;
    }
    // With --stats the session judges the line; without it this meter does, and the closing hints
    // take whichever is there.
    if (!request.stats) bus.lineMeter = bus.noise->meter(input->infos()[k].samplePeriodNs);
    choice.lineQuality = bus.lineMeter.get();
    bus.writer = std::make_unique<WindowWriter>(out, std::move(choice));

    session::BusEngine engine;
    engine.options.recipe.entry = plugin.entry();
    engine.options.recipe.options = passOptions;
    engine.options.recipe.cancelled = interrupted;
    // Statistics go no further than layer 2, which spares the later passes.
    if (request.stats) engine.options.recipe.lastLayer = 2;
    // The cutter reads its break settings from the probe, so that windows are cut by the settings
    // the decoder was started with.
    engine.options.cutter.breaks.maxSpikeTime = numericOption(bus.probe, "<maxSpikeTime>", 12800);
    engine.options.cutter.breaks.jitterSyncFieldDiv =
        static_cast<int32_t>(numericOption(bus.probe, kJitterDescriptor, 200));
    engine.options.cutter.framesPerWindow = request.window;
    // Each engine gets the full thread count, not a share. For eight threads and three buses the
    // formula below gives 16 / 3 + 2 = 7 windows ahead per bus.
    engine.options.threads = threads;
    // Twice a bus's even share of the threads: the windows in flight of a
    // bus are decoding, waiting for the next one's border or being
    // formatted, and a busy bus takes more than its share while a quiet one
    // waits for input. Memory grows with buses times this.
    engine.options.ahead = std::max<size_t>(2, 2 * threads / buses.size() + 2);
    engine.consumer = bus.writer.get();
    engines.push_back(std::move(engine));
  }

  // Bus k's next block from the capture, `raw`, into *block (empty) as its engine
  // takes it: levels inverted, through the bus's glitch stage (which after
  // the last block, `last`, hands on what it still holds), edges counted.
  // It keeps to bus k's own state, so buses read apart run it side by side.
  auto see = [&](size_t k, std::vector<host::Transition>* raw, bool last,
                 std::vector<host::Transition>* block) {
    Bus& bus = *buses[k];
    if (request.invert) capture::invertLevels(raw);
    if (!bus.noise->active()) {
      // Without a glitch stage the transitions move by swapping buffers, with no copy, and *raw is
      // left with the empty vector.
      block->swap(*raw);
    } else if (last) {
      bus.noise->end(block);
    } else {
      bus.noise->push(*raw, block);
    }
    for (const host::Transition& t : *block) {
      // Counted after the glitch stage, so removed spikes are no edges, and repeated levels count
      // once: 1, 1, 0, 1 makes two edges.
      const int level = t.level != 0;
      if (bus.lastLevel >= 0 && level != bus.lastLevel) ++bus.edges;
      bus.lastLevel = level;
    }
  };
  std::vector<session::EngineResult> results;
  if (input->readsLanesApart()) {
    // Each bus's reader makes its own channel's blocks, side by side.
    std::vector<std::vector<host::Transition>> raws(buses.size());
    // char again, because each lane's thread writes its own element while the others write theirs.
    std::vector<char> laneEnded(buses.size(), 0);
    results = session::runBusEngines(
        engines, threads,
        [&](size_t k, std::vector<host::Transition>* block) {
          // A block the glitch stage holds whole is no block: read on.
          while (!laneEnded[k]) {
            raws[k].clear();
            // The end is noted before see() runs, so the glitch stage is closed once; if that
            // yields a last block it is returned, and the next call finds laneEnded set and
            // returns false.
            laneEnded[k] = !input->nextLane(k, &raws[k]);
            see(k, &raws[k], laneEnded[k] != 0, block);
            if (!block->empty()) return true;
          }
          return false;
        },
        [&](size_t k) { input->leaveLane(k); });
  } else {
    bool ended = false;
    std::vector<host::Transition> raw;
    results = session::runBusEngines(engines, threads,
                                     [&](std::vector<std::vector<host::Transition>>* blocks) {
                                       // Reached when the previous round was the last but still
                                       // had transitions to deliver.
                                       if (ended) return false;
                                       ended = !input->next(blocks);
                                       // The reader may hand back fewer blocks than there are
                                       // buses; resizing gives every bus one, so each glitch stage
                                       // is also closed at the end.
                                       blocks->resize(buses.size());
                                       bool any = false;
                                       for (size_t k = 0; k < buses.size(); ++k) {
                                         std::vector<host::Transition>& block = (*blocks)[k];
                                         raw.swap(block);
                                         // After the swap, block holds what raw had from the bus
                                         // before, since push() takes its input without emptying
                                         // it; leaving that in would mix two buses.
                                         block.clear();
                                         see(k, &raw, ended, &block);
                                         any = any || !block.empty();
                                       }
                                       // A last round counts as a block when some glitch stage
                                       // still released transitions; otherwise the run ends here.
                                       return !ended || any;
                                     });
  }
  times.done("decode and write");

  bool written = true;
  // finish() stands before `&& written`, so every writer is finished even when an earlier one
  // failed.
  for (size_t k = 0; k < buses.size(); ++k)
    if (!request.stats) written = buses[k]->writer->finish(results[k]) && written;
  if (request.stats) {
    // Each bus's analysis, and at the top a line a bus.
    std::vector<analysis::BusAnalysis> analyses;
    bool passed = true;
    for (size_t k = 0; k < buses.size(); ++k)
      passed = passed && results[k].passed;
    // One failed bus withholds the statistics of all of them; the failures are reported further
    // down.
    if (passed) {
      if (request.statsJson) {
        std::string json = "{\"buses\":[";
        for (size_t k = 0; k < buses.size(); ++k) {
          MemoryFile text;
          buses[k]->stats->write(text.get());
          std::string one;
          text.drainInto(&one);
          // Trailing newlines would otherwise stand between the closing braces of the joined
          // objects.
          while (!one.empty() && one.back() == '\n')
            one.pop_back();
          if (k > 0) json += ',';
          json += "{\"name\":";
          appendJsonString(&json, buses[k]->name);
          // Splices the name into the bus's own object: {"a":1} becomes {"name":"LIN1","a":1}. An
          // empty object, two characters long, adds just its closing brace, with no comma before
          // it.
          json += one.size() > 2 ? "," + one.substr(1) : "}";
        }
        json += "]}\n";
        std::fwrite(json.data(), 1, json.size(), out);
      } else {
        std::string text = "Buses\n";
        char head[160];
        // The nine columns of "load" match busRow's seven for the number plus the space and the
        // percent sign.
        std::snprintf(head, sizeof head, "  %-*s %8s %8s %9s\n", static_cast<int>(width), "bus",
                      "frames", "errors", "load");
        text += head;
        // All analyses are finished in this loop, because the table at the top needs every bus
        // before the first section is written.
        for (size_t k = 0; k < buses.size(); ++k) {
          analyses.push_back(buses[k]->stats->finish());
          text += busRow(buses[k]->name, width, analyses.back());
        }
        // Each bus's section: the one-bus text, its "Bus" heading naming it.
        for (size_t k = 0; k < buses.size(); ++k) {
          std::string one = analysis::analysisText(analyses[k]);
          // Removes the four characters of the "Bus" heading and its newline, which the named
          // heading replaces.
          if (one.rfind("Bus\n", 0) == 0) one.erase(0, 4);
          text += "\nBus " + buses[k]->name + "\n" + one;
        }
        std::fwrite(text.data(), 1, text.size(), out);
      }
    }
  }
  // The flush is evaluated first, so it happens even after an earlier failure, and errors that
  // surface when buffered data is written are counted.
  written = std::fflush(out) == 0 && written && merger.ok();
  if (!merger.ok()) error = std::strerror(merger.writeErrno());
  // Asked before the failures are reported, so an interrupted run ends with its own exit code and
  // without a commit.
  if (interrupted()) {
    std::fprintf(stderr, "lindec: interrupted\n");
    return exitCodeOf(Outcome::Interrupted);
  }
  // Every failed bus gets its line before any exit code is chosen.
  bool passed = true;
  for (size_t k = 0; k < buses.size(); ++k) {
    if (results[k].passed) continue;
    passed = false;
    std::fprintf(stderr, "lindec: bus %s: %s\n", buses[k]->name.c_str(), results[k].error.c_str());
  }
  if (written && output.isOpen() && passed) written = output.commit(&error);
  if (!written) {
    return outputWriteFailed(request.outputPath, error);
  }
  // Comes after the commit, so what was decoded before a read error is already in the output when
  // the error is reported.
  if (!input->error().empty()) return inputError(input->error());
  if (!passed) return exitCodeOf(Outcome::PluginFailed);
  // Hints are left for runs in which every bus was decoded and written.
  for (const auto& bus : buses) {
    if (bus->stats && bus->stats->line()) bus->noise->hint(*bus->stats->line());
    if (bus->lineMeter) bus->noise->hint(bus->lineMeter->finish());
  }
  for (const auto& bus : buses) {
    if (bus->edges == 0 && !request.quiet) {
      std::fprintf(stderr, "lindec: warning: bus %s has no transitions\n", bus->name.c_str());
    }
    // Unlike the warning about missing transitions, this one is printed in quiet mode too.
    if (const std::string foreign = bus->census.warning(bus->spec.ldf); !foreign.empty())
      std::fprintf(stderr, "lindec: bus %s: warning: %s\n", bus->name.c_str(), foreign.c_str());
  }
  return ExitOk;
}

}  // namespace lindec::cli
