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
#include "cli/capture_input.h"
#include "cli/decode_setup.h"
#include "cli/frame_view.h"
#include "cli/output_file.h"
#include "cli/pcapng_output.h"
#include "cli/record_filter.h"
#include "cli/record_output.h"
#include "cli/signal_table.h"
#include "cli/stats_output.h"
#include "cli/terminal.h"
#include "cli/window_writer.h"
#include "decoder_access/instance_view.h"
#include "decoder_access/ldf_load.h"
#include "host/decode_pass.h"
#include "host/host.h"
#include "host/plugin_loader.h"
#include "host/sample_source.h"
#include "infer/cluster_inference.h"
#include "infer/ldf_writer.h"
#include "parallel/ordered_tasks.h"
#include "session/window_engine.h"
#include "text/integers.h"

namespace lindec::cli {

namespace {

constexpr const char* kUsage = "usage: lindec decode CAPTURE|- [--ldf FILE|auto] [OPTIONS]\n";
constexpr const char* kAbout =
    "\n"
    "Decodes a capture (VCD, CSV, sigrok session or CSV, an analyser's CSV export, or a raw\n"
    "sample stream; '-' reads standard input) through the plug-in's three layers: bit fields,\n"
    "frames and signals. The text shows one line per frame; frames and signals need the\n"
    "cluster's LDF, or --ldf auto to infer one from the capture.\n"
    "\n"
    "options:\n";
constexpr const char* kStatsUsage =
    "usage: lindec stats CAPTURE [--ldf FILE|auto] [decode options] [--format text|json]\n";
constexpr const char* kStatsAbout =
    "\n"
    "Decodes the capture as lindec decode does, then measures it: each frame's timing against\n"
    "its nominal time, each identifier's counts, errors and periods, the bus load, wake-up\n"
    "pulses, sleep and go-to-sleep commands, and which of the LDF's schedule tables ran.\n"
    "--format json gives one JSON object; decode's --view, --layers, --errors-only, --id and\n"
    "--timing have no place here.\n"
    "\n"
    "options:\n";

// More threads than this only add start-up cost, on any machine in use.
constexpr uint64_t kMaxThreads = 1024;
constexpr unsigned kMaxFrameId = 0x3F;
// Frames per window by default: enough that a window's pass and its LDF
// load cost little beside its records, few enough that the windows in
// flight on every thread hold a few megabytes each.
constexpr uint64_t kDefaultWindowFrames = 512;  // as --help says
constexpr uint64_t kMaxWindowFrames = uint64_t{1} << 32;
// Transitions handed to the window cutter at a time.
constexpr size_t kFeedBlock = size_t{1} << 16;

const std::vector<FlagSpec> kFlags = {
    {"ldf", true, false, "FILE|auto",
     "the cluster's LDF; 'auto' infers one from the capture (as lindec ldf --infer writes it)"},
    {"composite-config", true, false, "NAME", "the LDF's composite configuration to apply"},
    {"jitter-sync-field-div", true, false, "N",
     "a sync field's later periods may differ from its first by period / N (default: from the "
     "sample resolution, at most 200)"},
    {"max-spike-time", true, false, "NS",
     "level changes that last less than NS nanoseconds are spikes, not bits (12800)"},
    {"hide-noenc", false, false, nullptr, "leaves out signals the LDF gives no encoding"},
    {"option", true, true, "'DESCRIPTOR=VALUE'",
     "sets any option of the plug-in by its descriptor"},
    {"channel", true, false, "NAME|NUMBER",
     "the wire, column or probe to read: its name or number (a sigrok probe's number is its bit, "
     "so D2 is 2)"},
    {"input-format", true, false, "auto|binary",
     "binary: the capture is a raw sample stream, one little-endian word per sample, bit k = "
     "channel k (auto: chosen by content)"},
    {"samplerate", true, false, "HZ", "a raw stream's samplerate, such as 2MHz, 500k or 200000"},
    {"unitsize", true, false, "N", "a raw stream's bytes per sample, 1 to 8 (1)"},
    {"end-time", true, false, "SECONDS",
     "where a CSV that lists only changes ends, from its first row (1 s after its last row)"},
    {"invert", false, false, nullptr,
     "reads the line inverted, for a probe on the microcontroller side of a transceiver"},
    {"view", true, false, "frames|records",
     "text: one line per frame (the default), or every record of the layers --layers names"},
    {"layers", true, false, "1,2,3", "the layers --view records prints (all; implies that view)"},
    {"errors-only", false, false, nullptr,
     "text: only frames with an error, and bytes without a header"},
    {"id", true, false, "ID,...", "text: only frames of these identifiers, such as 0x10,0x2A"},
    {"quiet", false, false, nullptr, "no notes, and no LDF messages when it loaded cleanly"},
    {"format", true, false, "text|jsonl|pcapng|signals-csv|signals-jsonl",
     "text for people, JSON Lines for tools, pcapng for Wireshark, or one row per signal value "
     "(text)"},
    {"output", true, false, "FILE", "write the output to FILE rather than standard output", "o"},
    {"o", true},
    {"color", true, false, "auto|always|never", "terminal colours in the text (auto)"},
    {"plugin", true, false, "PATH", "the decoder plug-in to load (the liblindec.so beside lindec)"},
    {"progress", true, false, "auto|always|never",
     "a progress line on stderr for long captures (auto: on a terminal)"},
    {"threads", true, false, "N",
     "threads that read a sigrok session and format the records (one per hardware thread); 1 "
     "reads and writes on one thread; the output is the same whatever N"},
    {"window", true, false, "FRAMES",
     "frames per window of the stream: each window is decoded on its own, several at once, and "
     "the output is the same at any size; 0 decodes the capture in one pass (512)"},
    {"phase-times", false, false, nullptr,
     "the wall time of each phase (read, decode, write) on stderr, for benchmarks"},
    {"timing", false, false, nullptr,
     "jsonl: each layer-2 record with a header carries its \"timing\" (as lindec stats measures "
     "it)"},
    {"help", false, false, nullptr, "this text"},
};

// With --phase-times, the wall time of each phase of a decode on stderr, for
// the benchmarks to tell reading, decoding and writing apart.
class PhaseTimes {
 public:
  explicit PhaseTimes(bool enabled) : enabled_(enabled) {}
  void done(const char* phase) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    std::fprintf(stderr, "lindec: time: %s %.3f s\n", phase,
                 std::chrono::duration<double>(now - last_).count());
    last_ = now;
  }

 private:
  bool enabled_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

struct DecodeRequest {
  std::string capturePath;
  CaptureInput input;
  int64_t endTimeNs = -1;  // --end-time, for lists of changes
  OutputFormat format = OutputFormat::Text;
  std::string outputPath;  // -o; empty: stdout
  std::string pluginPath;
  std::string channel;
  std::set<uint32_t> layers;  // empty: every layer registered
  bool jsonl = false;
  std::string colour = "auto";
  std::string progress = "auto";
  unsigned threads = 0;                    // 0: one per hardware thread
  uint64_t window = kDefaultWindowFrames;  // frames per window; 0: one pass
  bool timings = false;                    // the wall time of each phase on stderr
  // Plug-in option values by descriptor, in the order given.
  PluginOptions options;
  bool inferLdf = false;  // --ldf auto
  bool invert = false;
  bool quiet = false;
  bool recordsView = false;
  FrameFilter filter;
  bool stats = false;      // lindec stats: the bus analysis in place of the records
  bool statsJson = false;  // stats --format json
  bool timing = false;     // decode --timing
};

// The command this run serves and its usage, for its messages.
const char* gCommand = "decode";
const char* gUsage = kUsage;

int usageError(const std::string& message) {
  std::fprintf(stderr, "lindec %s: %s\n%s", gCommand, message.c_str(), gUsage);
  return ExitUsage;
}

bool parseLayers(const std::string& text, std::set<uint32_t>* layers, std::string* error) {
  std::stringstream words(text);
  std::string word;
  while (std::getline(words, word, ',')) {
    if (word != "1" && word != "2" && word != "3") {
      *error = "--layers takes a comma-separated list of 1, 2 and 3, not '" + text + "'";
      return false;
    }
    layers->insert(static_cast<uint32_t>(word[0] - '0'));
  }
  if (layers->empty()) {
    *error = "--layers names no layer";
    return false;
  }
  return true;
}

// "0x10,0x2A" or decimal: frame identifiers 0 to 63.
bool parseIds(const std::string& text, std::set<uint8_t>* ids, std::string* error) {
  std::stringstream words(text);
  std::string word;
  while (std::getline(words, word, ',')) {
    uint64_t value = 0;
    if (text::parseDecimalOrHex(word, &value) != text::IntegerParse::Ok || value > kMaxFrameId) {
      *error = "--id takes frame identifiers 0x00 to 0x3F separated by commas, not '" + word + "'";
      return false;
    }
    ids->insert(static_cast<uint8_t>(value));
  }
  if (ids->empty()) {
    *error = "--id names no identifier";
    return false;
  }
  return true;
}

// --input-format, --samplerate, --unitsize and --end-time.
bool parseInputChoice(const ParsedArguments& parsed, DecodeRequest* request, std::string* error) {
  CaptureInput& input = request->input;
  input.path = request->capturePath;
  const std::string inputFormat = parsed.value("input-format").value_or("auto");
  if (!oneOf(inputFormat, {"auto", "binary"})) {
    *error = "--input-format is auto or binary, not '" + inputFormat + "'";
    return false;
  }
  input.rawStream = inputFormat == "binary";
  if (!input.rawStream && (parsed.has("samplerate") || parsed.has("unitsize"))) {
    *error = "--samplerate and --unitsize describe a raw sample stream (--input-format binary)";
    return false;
  }
  if (auto rate = parsed.value("samplerate");
      rate && !parseSamplerateOption(*rate, &input.samplerateHz)) {
    *error = "--samplerate takes a rate such as 2MHz, 500k or 200000, not '" + *rate + "'";
    return false;
  }
  if (input.rawStream && input.samplerateHz == 0) {
    *error = "a raw sample stream (--input-format binary) needs --samplerate HZ";
    return false;
  }
  if (auto unitsize = parsed.value("unitsize")) {
    uint64_t n = 0;
    if (text::parseInteger(*unitsize, &n) != text::IntegerParse::Ok || n < 1 || n > 8) {
      *error = "--unitsize takes the bytes per sample, 1 to 8, not '" + *unitsize + "'";
      return false;
    }
    input.unitsize = static_cast<unsigned>(n);
  }
  if (auto end = parsed.value("end-time")) {
    if (!capture::parseDecimalShifted(*end, 9, &request->endTimeNs) || request->endTimeNs < 0) {
      *error = "--end-time takes seconds from the capture's start, not '" + *end + "'";
      return false;
    }
  }
  return true;
}

// Decode's flags less those that choose what decode writes: the input and
// plug-in options a command that writes something else takes.
std::vector<FlagSpec> inputFlags() {
  static const std::set<std::string_view> kOutputFlags = {
      "view", "layers", "errors-only", "id",          "quiet",  "format", "output",
      "o",    "color",  "window",      "phase-times", "timing", "help"};
  std::vector<FlagSpec> flags;
  for (const FlagSpec& flag : kFlags)
    if (!kOutputFlags.count(flag.name)) flags.push_back(flag);
  return flags;
}

bool parseRequest(const std::vector<std::string>& args, DecodeRequest* request, std::string* error,
                  const std::vector<FlagSpec>* extraFlags = nullptr,
                  ParsedArguments* parsedOut = nullptr) {
  ParsedArguments parsed;
  std::vector<FlagSpec> flags = kFlags;
  if (extraFlags != nullptr) {
    flags = inputFlags();
    flags.insert(flags.end(), extraFlags->begin(), extraFlags->end());
  }
  if (!parseArguments(args, flags, &parsed, error)) return false;
  if (parsedOut != nullptr) *parsedOut = parsed;
  if (parsed.positional.size() != 1) {
    *error = parsed.positional.empty() ? "no capture file given" : "more than one capture given";
    return false;
  }
  request->capturePath = parsed.positional[0];
  request->pluginPath = parsed.value("plugin").value_or(defaultPluginPath());
  request->channel = parsed.value("channel").value_or("");
  std::string format = parsed.value("format").value_or("text");
  if (request->stats) {
    for (const char* flag : {"timing", "layers", "view", "errors-only", "id"}) {
      if (parsed.has(flag)) {
        *error = std::string("--") + flag + " is a decode option; stats measures every frame";
        return false;
      }
    }
    if (!oneOf(format, {"text", "json"})) {
      *error = "--format is text or json, not '" + format + "'";
      return false;
    }
    request->statsJson = format == "json";
  } else {
    static const std::pair<const char*, OutputFormat> kFormats[] = {
        {"text", OutputFormat::Text},
        {"jsonl", OutputFormat::Jsonl},
        {"pcapng", OutputFormat::Pcapng},
        {"signals-csv", OutputFormat::SignalsCsv},
        {"signals-jsonl", OutputFormat::SignalsJsonl},
    };
    bool known = false;
    for (auto [name, value] : kFormats) {
      if (format == name) {
        request->format = value;
        known = true;
      }
    }
    if (!known) {
      *error =
          "--format is text, jsonl, pcapng, signals-csv or signals-jsonl, not '" + format + "'";
      return false;
    }
  }
  request->jsonl = !request->stats && request->format == OutputFormat::Jsonl;
  request->timing = parsed.has("timing");
  if (request->timing && !request->jsonl) {
    *error = "--timing adds to the records of --format jsonl";
    return false;
  }
  if (parsed.has("o") && parsed.has("output")) {
    *error = "-o and --output name the same file; give one";
    return false;
  }
  request->outputPath = parsed.value(parsed.has("o") ? "o" : "output").value_or("");
  if (!parseInputChoice(parsed, request, error)) return false;
  request->colour = parsed.value("color").value_or("auto");
  request->progress = parsed.value("progress").value_or("auto");
  for (auto [flag, value] :
       {std::pair{"color", request->colour}, std::pair{"progress", request->progress}}) {
    if (!oneOf(value, {"auto", "always", "never"})) {
      *error = std::string("--") + flag + " is auto, always or never, not '" + value + "'";
      return false;
    }
  }
  request->timings = parsed.has("phase-times");
  if (auto threads = parsed.value("threads")) {
    uint64_t n = 0;
    if (text::parseInteger(*threads, &n) != text::IntegerParse::Ok || n == 0 || n > kMaxThreads) {
      *error = "--threads takes a whole number from 1 to " + std::to_string(kMaxThreads) +
               ", not '" + *threads + "'";
      return false;
    }
    request->threads = static_cast<unsigned>(n);
  }
  if (auto window = parsed.value("window")) {
    uint64_t n = 0;
    if (text::parseInteger(*window, &n) != text::IntegerParse::Ok || n > kMaxWindowFrames) {
      *error = "--window takes the frames per window, 0 (one pass) to " +
               std::to_string(kMaxWindowFrames) + ", not '" + *window + "'";
      return false;
    }
    request->window = n;
  }
  if (auto layers = parsed.value("layers");
      layers && !parseLayers(*layers, &request->layers, error)) {
    return false;
  }
  // --layers picks records to print, so on its own it means that view.
  const std::string view =
      parsed.value("view").value_or(parsed.has("layers") ? "records" : "frames");
  if (!oneOf(view, {"frames", "records"})) {
    *error = "--view is frames or records, not '" + view + "'";
    return false;
  }
  if (view == "frames" && parsed.has("layers")) {
    *error = "--layers chooses what --view records prints; the frame view shows frames";
    return false;
  }
  request->recordsView = view == "records";
  request->filter.errorsOnly = parsed.has("errors-only");
  if (auto ids = parsed.value("id"); ids && !parseIds(*ids, &request->filter.ids, error)) {
    return false;
  }
  if (request->format != OutputFormat::Text && request->filter.active()) {
    *error = std::string("--errors-only and --id choose lines of the text; ") +
             (request->jsonl ? std::string("JSON Lines keeps") : "--format " + format + " keeps") +
             " every record";
    return false;
  }
  request->quiet = parsed.has("quiet");
  request->invert = parsed.has("invert");
  request->inferLdf = parsed.value("ldf") == "auto";

  return parsePluginOptions(parsed, request->inferLdf, &request->options, error);
}

// The LDF the plug-in is to load, or empty.
std::string ldfOption(const DecodeRequest& request) {
  std::string ldf;
  for (const auto& [descriptor, value] : request.options) {
    if (descriptor == kLdfDescriptor) ldf = value;
  }
  return ldf;
}

size_t edgeCount(const std::vector<host::Transition>& transitions) {
  size_t edges = 0;
  for (size_t i = 1; i < transitions.size(); ++i)
    edges += transitions[i].level != transitions[i - 1].level;
  return edges;
}

bool hasSyncField(const std::vector<host::LayerResult>& results) {
  for (const auto& result : results) {
    if (result.layer != 1) continue;
    for (int32_t i = 0; i < result.count(); ++i) {
      if (static_cast<const Layer1Record*>(result.record(i))->kind == KindSync) return true;
    }
  }
  return false;
}

// A channel that shows no LIN traffic was most likely the wrong one: says
// so, with the channels whose lines do change.
void warnOfQuietChannel(const DecodeRequest& request, const capture::CaptureInfo& capture,
                        size_t edges) {
  std::string busy;
  // Standard input is gone once read: its other channels cannot be looked at.
  const bool rereadable = request.capturePath != "-" && !request.input.rawStream;
  for (const auto& channel : capture.channels) {
    if (!rereadable || channel.name == capture.channel) continue;
    capture::ReadOptions options;
    options.channel = channel.name;
    capture::Capture other;
    std::string ignored;
    if (!capture::readCapture(request.capturePath, options, &other, &ignored)) continue;
    if (size_t otherEdges = edgeCount(other.transitions); otherEdges > 0) {
      busy += (busy.empty() ? "" : ", ") + std::to_string(channel.number) + " '" + channel.name +
              "' (" + std::to_string(otherEdges) + " edges)";
    }
  }
  std::fprintf(
      stderr, "lindec: warning: channel '%s' %s; %s\n", capture.channel.c_str(),
      edges == 0 ? "has no transitions"
                 : ("has " + std::to_string(edges) + " edges but no break and sync field").c_str(),
      !rereadable    ? "the other channels of standard input cannot be read again"
      : busy.empty() ? "no other channel of the capture changes level"
                     : ("channels with traffic: " + busy + " (choose one with --channel)").c_str());
}

// The plug-in instance for one pass over the capture, and the pass's
// records, which point into each other and into the host's memory.
struct Pass {
  std::unique_ptr<host::Host> host = std::make_unique<host::Host>();
  PassResult result;
};

// Sets the options up and runs every layer once. Returns -1 when the pass
// ran (pass->passed says whether every layer did), else the exit code
// after saying why.
int runPass(const DecodeRequest& request, host::PluginLoader& plugin,
            const capture::Capture& capture, const PluginOptions& options, Progress& progress,
            std::set<std::string>* fromResolution, Pass* pass) {
  PassSetup setup;
  setup.options = &options;
  setup.jitterGiven = givenOption(request.options, kJitterDescriptor);
  setup.pluginPath = request.pluginPath;
  setup.progress = request.progress;
  // The analysis reads layers 1 and 2 only.
  setup.lastLayer = request.stats ? 2 : UINT32_MAX;
  setup.usageError = usageError;
  host::TransitionView samples(capture.transitions);
  const int code = runPluginPass(setup, plugin, *pass->host, samples, capture, progress,
                                 fromResolution, &pass->result);
  pass->host->setSamples(nullptr);
  return code;
}

// The read options the request gives.
capture::ReadOptions readOptionsOf(const DecodeRequest& request, Progress& progress) {
  capture::ReadOptions readOptions;
  readOptions.channel = request.channel;
  readOptions.endTimeNs = request.endTimeNs;
  readOptions.threads = parallel::threadCount(request.threads);
  readOptions.stop = interrupted;
  showReadProgress(progress, request.progress, &readOptions);
  return readOptions;
}

// The notes a capture's facts give, once read.
void noteCapture(const DecodeRequest& request, const capture::CaptureInfo& capture) {
  if (!capture.note.empty() && !request.quiet) {
    std::fprintf(stderr, "lindec: note: %s\n", capture.note.c_str());
  }
  if (capture.unknownLevels > 0 && !request.quiet) {
    std::fprintf(stderr, "lindec: note: %llu x/z values on '%s' read as recessive\n",
                 static_cast<unsigned long long>(capture.unknownLevels), capture.channel.c_str());
  }
}

// Reads the capture the request names, with progress and --invert.
int readInput(const DecodeRequest& request, Progress& progress, capture::Capture* capture) {
  // Ctrl-C while reading ends the read; the command then stops.
  catchInterrupts();
  const capture::ReadOptions readOptions = readOptionsOf(request, progress);
  std::string error;
  const bool read = readCaptureInput(request.input, readOptions, capture, &error);
  progress.finish();
  if (!read) return inputError(error);
  if (interrupted()) {
    std::fprintf(stderr, "lindec: interrupted\n");
    return ExitInterrupted;
  }
  if (request.endTimeNs >= 0 && capture->format != "export-csv" &&
      capture->format != "sigrok-csv") {
    return usageError("--end-time sets the end of a CSV export that lists changes; " +
                      request.capturePath + " is a " + capture->format + " capture");
  }
  if (!capture->note.empty() && !request.quiet) {
    std::fprintf(stderr, "lindec: note: %s\n", capture->note.c_str());
  }
  if (request.invert) capture::invertLevels(capture);
  if (capture->unknownLevels > 0 && !request.quiet) {
    std::fprintf(stderr, "lindec: note: %llu x/z values on '%s' read as recessive\n",
                 static_cast<unsigned long long>(capture->unknownLevels), capture->channel.c_str());
  }
  return -1;
}

// The options without any LDF: what a pass for inferring the cluster uses.
PluginOptions optionsWithoutLdf(const DecodeRequest& request) {
  PluginOptions options;
  for (const auto& option : request.options)
    if (option.first != kLdfDescriptor) options.push_back(option);
  return options;
}

// A layer-1 pass over the capture, and the cluster its records show.
int inferFromCapture(const DecodeRequest& request, host::PluginLoader& plugin,
                     const capture::Capture& capture, Progress& progress,
                     infer::InferredCluster* cluster) {
  Pass pass;
  std::set<std::string> fromResolution;
  if (int code = runPass(request, plugin, capture, optionsWithoutLdf(request), progress,
                         &fromResolution, &pass);
      code >= 0) {
    return code;
  }
  if (interrupted()) {
    std::fprintf(stderr, "lindec: interrupted\n");
    return ExitInterrupted;
  }
  // Layer 1 is all the inference needs.
  if (pass.result.results.empty() || pass.result.results.front().layer != 1 ||
      (pass.result.results.front().count() == 0 && !pass.result.passed)) {
    std::fprintf(stderr, "lindec: %s\n", pass.result.error.c_str());
    return ExitLayerFailed;
  }
  const host::LayerResult& layer1 = pass.result.results.front();
  std::vector<Layer1Record> records(static_cast<size_t>(layer1.count()));
  for (int32_t i = 0; i < layer1.count(); ++i)
    records[i] = *static_cast<const Layer1Record*>(layer1.record(i));
  *cluster = infer::inferCluster(records, capture.transitions);
  return -1;
}

// The inferred LDF in a temporary file, removed when this goes.
class TemporaryLdf {
 public:
  bool write(const std::string& text, std::string* error) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lindec-inferred-XXXXXX.ldf").string();
    const int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) {
      *error = "cannot create a temporary LDF in " +
               std::filesystem::temp_directory_path().string() + ": " + std::strerror(errno);
      return false;
    }
    path_ = pattern;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) *error = "cannot write the temporary LDF " + path_;
    return written;
  }
  const std::string& path() const { return path_; }
  ~TemporaryLdf() {
    if (!path_.empty()) std::remove(path_.c_str());
  }

 private:
  std::string path_;
};

bool hasLineWith(const std::vector<std::string>& lines, std::initializer_list<const char*> words) {
  for (const std::string& line : lines) {
    for (const char* word : words)
      if (line.find(word) != std::string::npos) return true;
  }
  return false;
}

// Where the output goes: the -o file, under its temporary name, or stdout
// with a large buffer. Null with *error when the file cannot be created.
std::FILE* openOutput(const DecodeRequest& request, OutputFile* output, std::string* error) {
  if (!request.outputPath.empty())
    return output->open(request.outputPath, error) ? output->file() : nullptr;
  // Nothing has gone to stdout yet, so its buffer may still be chosen.
  static char outputBuffer[1 << 20];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  return stdout;
}

// The note on stderr that the jitter option was filled from the capture's
// resolution (JSON Lines carries it in its option records).
void noteFilledJitter(const DecodeRequest& request, const std::set<std::string>& fromResolution,
                      const host::Host& host, const capture::CaptureInfo& capture) {
  if (!fromResolution.count(kJitterDescriptor) || request.jsonl || request.quiet) return;
  std::fprintf(stderr,
               "lindec: note: %s = %s, from the sample resolution of %lld ns "
               "(--jitter-sync-field-div sets it)\n",
               kJitterDescriptor, host.options().value(kJitterDescriptor)->c_str(),
               static_cast<long long>(capture.samplePeriodNs));
}

// An option's value as the decoder holds it, as a number; `fallback` when
// it is not one.
int64_t numericOption(const host::Host& host, const char* descriptor, int64_t fallback) {
  const std::string* value = host.options().value(descriptor);
  if (value == nullptr) return fallback;
  char* end = nullptr;
  const long long number = std::strtoll(value->c_str(), &end, 10);
  return end != value->c_str() && *end == '\0' ? number : fallback;
}

// Where the stream's transitions come from: the capture's reader, block by
// block (with --invert applied), or a capture already in memory.
struct Feed {
  const capture::CaptureInfo* info = nullptr;
  std::function<bool(std::vector<host::Transition>*)> read;
  size_t edges = 0;  // level changes handed on so far
  // The capture in memory, when it is; else its quiet-channel warning
  // cannot list the edges of what was read.
  const capture::Capture* whole = nullptr;
};

// The decode as a stream of windows, each decoded on its own instance and
// written in order.
int streamDecode(const DecodeRequest& request, host::PluginLoader& plugin, Feed& feed,
                 const PluginOptions& options, bool withLdf, PhaseTimes& times) {
  const capture::CaptureInfo& capture = *feed.info;
  PassSetup setup;
  setup.options = &options;
  setup.jitterGiven = givenOption(request.options, kJitterDescriptor);
  setup.pluginPath = request.pluginPath;
  setup.progress = request.progress;
  setup.usageError = usageError;
  host::Host probe;
  std::set<std::string> fromResolution;
  PluginOptions passOptions;
  if (int code = startPluginDecoder(setup, plugin, probe, capture, &fromResolution, &passOptions);
      code >= 0) {
    return code;
  }
  noteFilledJitter(request, fromResolution, probe, capture);

  OutputFile output;
  std::string error;
  std::FILE* out = openOutput(request, &output, &error);
  if (out == nullptr) return inputError(error);

  WindowWriterChoice choice;
  choice.format = request.format;
  choice.recordsView = request.recordsView || !withLdf;
  choice.layers = request.layers;
  choice.filter = request.filter;
  choice.colour = request.format == OutputFormat::Text &&
                  (request.colour == "always" ||
                   (request.colour == "auto" && request.outputPath.empty() && isTerminal(stdout)));
  choice.channel = capture.channel;
  choice.options = reportOptions(probe.options(), fromResolution, capture.channel);
  bool ldfComplained = false;
  choice.showLog = [&](const std::vector<std::string>& log) {
    ldfComplained = hasLineWith(log, {"ERROR", "WARNING"});
    if (!request.quiet || ldfComplained) {
      for (const std::string& line : log)
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (!withLdf && !request.stats && request.format == OutputFormat::Text &&
        !request.recordsView && !request.quiet) {
      std::fprintf(stderr,
                   "lindec: note: without an LDF only layer 1 decodes: its fields follow "
                   "(--ldf auto infers the cluster and shows one line per frame)\n");
    }
  };
  choice.interrupted = interrupted;
  std::unique_ptr<StatsSession> stats;
  if (request.stats || request.timing) {
    StatsSetup statsSetup;
    statsSetup.samplePeriodNs = capture.samplePeriodNs;
    statsSetup.ldfPath = optionValue(options, kLdfDescriptor);
    statsSetup.compositeConfig = optionValue(options, "<compositeConfig>");
    statsSetup.layer2 = !statsSetup.ldfPath.empty();
    statsSetup.json = request.statsJson;
    stats = std::make_unique<StatsSession>(statsSetup);
    if (request.stats) choice.stats = stats.get();
    choice.timing = request.timing;
    choice.timingLdf = stats->ldf();
  }
  WindowWriter writer(out, std::move(choice));

  session::EngineOptions engine;
  engine.recipe.entry = plugin.entry();
  engine.recipe.options = passOptions;
  engine.recipe.cancelled = interrupted;
  // The analysis reads layers 1 and 2 only.
  if (request.stats) engine.recipe.lastLayer = 2;
  engine.cutter.breaks.maxSpikeTime = numericOption(probe, "<maxSpikeTime>", 12800);
  engine.cutter.breaks.jitterSyncFieldDiv =
      static_cast<int32_t>(numericOption(probe, kJitterDescriptor, 200));
  engine.cutter.framesPerWindow = request.window;
  engine.threads = parallel::threadCount(request.threads);
  engine.ahead = engine.threads + 2;
  const session::EngineResult result = session::runWindowEngine(engine, feed.read, writer);
  times.done("decode and write");
  bool written = writer.finish(result);
  written = std::fflush(out) == 0 && written;
  if (interrupted()) {
    std::fprintf(stderr, "lindec: interrupted\n");
    // An interrupted run leaves any earlier file of that name as it was.
    return ExitInterrupted;
  }
  // So does a failed one: only a complete output takes the file's name.
  if (written && output.isOpen() && result.passed) written = output.commit(&error);
  if (!written) {
    std::fprintf(stderr, "lindec: %s: write error: %s\n",
                 request.outputPath.empty() ? "standard output" : request.outputPath.c_str(),
                 error.empty() ? std::strerror(errno) : error.c_str());
    return ExitUsage;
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
    const bool ldfFailed = withLdf && result.layers.size() == 1 && result.failedResult[1] == -2;
    if (ldfFailed) {
      std::fprintf(
          stderr, "lindec: the LDF '%s' could not be loaded (%s)\n",
          request.inferLdf ? "inferred" : ldfOption(request).c_str(),
          request.jsonl ? "its messages are in the log records" : "its messages are above");
    } else {
      std::fprintf(stderr, "lindec: %s\n", result.error.c_str());
    }
    return ExitLayerFailed;
  }
  if (!writer.sawSyncField()) warnOfQuietChannel(request, capture, feed.edges);
  return ExitOk;
}

// A capture in memory as a feed.
Feed feedOf(const capture::Capture& capture) {
  Feed feed;
  feed.info = &capture;
  feed.whole = &capture;
  feed.edges = edgeCount(capture.transitions);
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

// The capture read block by block as it is decoded: memory holds the
// windows in flight, not the capture.
int streamCapture(const DecodeRequest& request, host::PluginLoader& plugin, Progress& progress,
                  PhaseTimes& times) {
  std::string error;
  std::unique_ptr<capture::TransitionStream> stream =
      openCaptureInput(request.input, readOptionsOf(request, progress), &error);
  if (!stream) {
    progress.finish();
    return inputError(error);
  }
  const capture::CaptureInfo& info = stream->info();
  if (request.endTimeNs >= 0 && info.format != "export-csv" && info.format != "sigrok-csv") {
    return usageError("--end-time sets the end of a CSV export that lists changes; " +
                      request.capturePath + " is a " + info.format + " capture");
  }
  catchInterrupts();
  Feed feed;
  feed.info = &info;
  std::string readError;
  int lastLevel = -1;
  feed.read = [&](std::vector<host::Transition>* block) {
    if (!stream->next(block)) {
      readError = stream->error();
      return false;
    }
    if (request.invert) capture::invertLevels(block);
    for (const host::Transition& t : *block) {
      const int level = t.level != 0;
      if (lastLevel >= 0 && level != lastLevel) ++feed.edges;
      lastLevel = level;
    }
    return true;
  };
  const int code =
      streamDecode(request, plugin, feed, request.options, !ldfOption(request).empty(), times);
  progress.finish();
  if (!readError.empty()) return inputError(readError);
  noteCapture(request, info);
  return code;
}

}  // namespace

std::string decodeOptionsHelp() {
  return describeFlags(kFlags);
}

std::string decodeInputOptionsHelp() {
  return describeFlags(inputFlags());
}

int inferClusterOfCapture(const std::vector<std::string>& args, infer::InferredCluster* cluster,
                          std::string* capturePath) {
  DecodeRequest request;
  std::string error;
  if (!parseRequest(args, &request, &error)) return usageError(error);
  if (!ldfOption(request).empty() || request.inferLdf) {
    return usageError("--ldf has no place when the cluster is being inferred");
  }
  *capturePath = request.capturePath;
  host::PluginLoader plugin;
  if (!plugin.load(request.pluginPath, &error)) return inputError(error);
  Progress progress(progressWanted(request.progress));
  capture::Capture capture;
  if (int code = readInput(request, progress, &capture); code >= 0) return code;
  catchInterrupts();
  if (int code = inferFromCapture(request, plugin, capture, progress, cluster); code >= 0) {
    return code;
  }
  return ExitOk;
}

struct WholeDecode::Held {
  Pass pass;
  TemporaryLdf inferred;
};

WholeDecode::WholeDecode() = default;
WholeDecode::~WholeDecode() = default;

const host::LayerResult* WholeDecode::layer(uint32_t number) const {
  for (const host::LayerResult& result : results())
    if (result.layer == number) return &result;
  return nullptr;
}

host::Host& WholeDecode::host() {
  return *held->pass.host;
}
const std::vector<host::LayerResult>& WholeDecode::results() const {
  return held->pass.result.results;
}
bool WholeDecode::passed() const {
  return held->pass.result.passed;
}
const std::string& WholeDecode::error() const {
  return held->pass.result.error;
}

access::InstanceView WholeDecode::instanceOf(uint32_t layer) {
  access::InstanceView view;
  for (const auto& decoder : host().decoders())
    if (decoder.layer == layer) view = access::viewInstance(plugin.entry(), decoder.context);
  return view;
}

int decodeWholeCapture(const std::vector<std::string>& args, const char* command, const char* usage,
                       const std::vector<FlagSpec>& extraFlags, ParsedArguments* parsed,
                       WholeDecode* out) {
  gCommand = command;
  gUsage = usage;
  DecodeRequest request;
  std::string error;
  if (!parseRequest(args, &request, &error, &extraFlags, parsed)) return usageError(error);
  out->held = std::make_unique<WholeDecode::Held>();
  out->capturePath = request.capturePath;
  out->progress = request.progress;
  if (!checkLdfReadable(request.options, &error)) return inputError(error);
  if (!out->plugin.load(request.pluginPath, &error)) return inputError(error);
  Progress progress(progressWanted(request.progress));
  if (int code = readInput(request, progress, &out->capture); code >= 0) return code;
  catchInterrupts();
  out->options = request.options;
  if (request.inferLdf) {
    infer::InferredCluster cluster;
    if (int code = inferFromCapture(request, out->plugin, out->capture, progress, &cluster);
        code >= 0) {
      return code;
    }
    if (!out->held->inferred.write(infer::writeLdf(cluster, request.capturePath), &error)) {
      return inputError(error);
    }
    out->options = optionsWithoutLdf(request);
    out->options.emplace_back(kLdfDescriptor, out->held->inferred.path());
    std::fprintf(stderr, "lindec: inferred the cluster from the capture: %zu identifier(s)\n",
                 cluster.frames.size());
  }
  std::set<std::string> fromResolution;
  return runPass(request, out->plugin, out->capture, out->options, progress, &fromResolution,
                 &out->held->pass);
}

namespace {

int runDecodeCommand(const std::vector<std::string>& args, bool stats) {
  gCommand = stats ? "stats" : "decode";
  gUsage = stats ? kStatsUsage : kUsage;
  DecodeRequest request;
  request.stats = stats;
  std::string error;
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::printf("%s%s%s", stats ? kStatsUsage : kUsage, stats ? kStatsAbout : kAbout,
                  describeFlags(kFlags).c_str());
      return ExitOk;
    }
  }
  if (!parseRequest(args, &request, &error)) return usageError(error);
  if (request.format == OutputFormat::Pcapng && request.outputPath.empty() && isTerminal(stdout)) {
    return usageError("pcapng is a binary file: give -o FILE.pcapng, or redirect or pipe stdout");
  }
  PhaseTimes times(request.timings);
  const bool withLdf = request.inferLdf || !ldfOption(request).empty();
  // Frames and signals come from layers 2 and 3, which only an LDF opens.
  if (!withLdf && request.format != OutputFormat::Text && request.format != OutputFormat::Jsonl) {
    return usageError(
        "--format pcapng and the signal tables need the cluster's LDF: give --ldf FILE, or "
        "--ldf auto to infer the cluster from the capture");
  }
  if (!withLdf && (request.layers.count(2) || request.layers.count(3))) {
    std::fprintf(stderr,
                 "lindec decode: layers 2 and 3 decode frames and signals with the cluster's LDF: "
                 "give --ldf FILE, or --ldf auto to infer the cluster from the capture\n");
    return ExitUsage;
  }
  if (!checkLdfReadable(request.options, &error)) return inputError(error);

  host::PluginLoader plugin;
  if (!plugin.load(request.pluginPath, &error)) return inputError(error);
  if ((request.format == OutputFormat::SignalsCsv ||
       request.format == OutputFormat::SignalsJsonl) &&
      !access::isOwnPlugin(plugin.entry())) {
    return usageError("signal tables read the LDF database of the plug-in built with lindec; '" +
                      request.pluginPath + "' is another build");
  }

  Progress progress(progressWanted(request.progress));
  if (request.window > 0 && !request.inferLdf)
    return streamCapture(request, plugin, progress, times);
  capture::Capture capture;
  if (int code = readInput(request, progress, &capture); code >= 0) return code;
  times.done("read capture");
  catchInterrupts();

  PluginOptions options = request.options;
  TemporaryLdf inferred;
  if (request.inferLdf) {
    infer::InferredCluster cluster;
    if (int code = inferFromCapture(request, plugin, capture, progress, &cluster); code >= 0) {
      return code;
    }
    if (!inferred.write(infer::writeLdf(cluster, request.capturePath), &error)) {
      return inputError(error);
    }
    options = optionsWithoutLdf(request);
    options.emplace_back(kLdfDescriptor, inferred.path());
    std::fprintf(stderr,
                 "lindec: inferred the cluster from the capture: %zu identifier(s) "
                 "(lindec ldf --infer writes it as an LDF)\n",
                 cluster.frames.size());
  }

  if (request.window > 0) {
    Feed feed = feedOf(capture);
    return streamDecode(request, plugin, feed, options, withLdf, times);
  }
  Pass pass;
  std::set<std::string> fromResolution;
  if (int code = runPass(request, plugin, capture, options, progress, &fromResolution, &pass);
      code >= 0) {
    return code;
  }
  times.done("decode");
  host::Host& host = *pass.host;
  const std::vector<host::LayerResult>& results = pass.result.results;
  noteFilledJitter(request, fromResolution, host, capture);
  // A layer 1 that ends with -2 while loading an LDF could not load it.
  const bool ldfFailed = withLdf && !pass.result.passed && !interrupted() && !results.empty() &&
                         results.back().layer == 1 && results.back().result == -2;

  OutputChoice choice;
  choice.layers = request.layers;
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
  StatsSource statsSource{&host,
                          &results,
                          capture.transitions,
                          capture.samplePeriodNs,
                          optionValue(options, kLdfDescriptor),
                          optionValue(options, "<compositeConfig>"),
                          {}};
  for (const auto& decoder : host.decoders()) {
    if (decoder.layer == 2) {
      statsSource.instance = access::viewInstance(plugin.entry(), decoder.context);
    }
  }
  std::vector<std::string> timing;
  if (request.timing && pass.result.passed) {
    timing = timingByRecord(statsSource);
    choice.layer2Timing = &timing;
  }
  // Quiet runs still show a load that failed or complained.
  if (!request.jsonl &&
      (!request.quiet || ldfFailed || hasLineWith(host.log(), {"ERROR", "WARNING"}))) {
    for (const std::string& line : host.log())
      std::fprintf(stderr, "%s\n", line.c_str());
  }
  bool written = true;
  if (request.stats) {
    if (pass.result.passed) writeStats(out, statsSource, request.statsJson);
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
          writeFrameView(out, host, results, frames);
        }
        choice.kept = nullptr;
        break;
      }
      case OutputFormat::Pcapng:
        written = writeLinPcapng(out, capture.channel, results);
        break;
      case OutputFormat::SignalsCsv:
        writeSignalsCsv(out, results, choice.instance);
        break;
      case OutputFormat::SignalsJsonl:
        writeSignalsJsonl(out, results, choice.instance);
        break;
    }
  }
  written = std::fflush(out) == 0 && written;
  // Only a complete output of a run that was not stopped takes the file's name.
  if (written && output.isOpen() && pass.result.passed && !interrupted() && !ldfFailed) {
    written = output.commit(&error);
  }
  if (!written) {
    std::fprintf(stderr, "lindec: %s: write error: %s\n",
                 request.outputPath.empty() ? "standard output" : request.outputPath.c_str(),
                 std::strerror(errno));
    return ExitUsage;
  }
  times.done("write records");

  if (interrupted()) {
    std::fprintf(stderr, "lindec: interrupted\n");
    return ExitInterrupted;
  }
  if (ldfFailed) {
    std::fprintf(stderr, "lindec: the LDF '%s' could not be loaded (%s)\n",
                 request.inferLdf ? "inferred" : ldfOption(request).c_str(),
                 request.jsonl ? "its messages are in the log records" : "its messages are above");
    return ExitLayerFailed;
  }
  if (!pass.result.passed) {
    std::fprintf(stderr, "lindec: %s\n", pass.result.error.c_str());
    return ExitLayerFailed;
  }
  if (!hasSyncField(results)) warnOfQuietChannel(request, capture, edgeCount(capture.transitions));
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
