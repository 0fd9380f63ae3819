#include "cli/decode_command.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <set>
#include <sstream>

#include "capture/capture.h"
#include "capture/numbers.h"
#include "cli/arguments.h"
#include "cli/jitter_default.h"
#include "cli/record_output.h"
#include "cli/terminal.h"
#include "decoder_access/ldf_load.h"
#include "host/decode_pass.h"
#include "host/host.h"
#include "host/plugin_loader.h"
#include "host/sample_source.h"
#include "parallel/ordered_tasks.h"

namespace lindec::cli {

namespace {

constexpr const char* kUsage =
    "usage: lindec decode CAPTURE [--ldf FILE] [--composite-config NAME]\n"
    "              [--jitter-sync-field-div N] [--max-spike-time NS] [--hide-noenc]\n"
    "              [--option 'DESCRIPTOR=VALUE']... [--channel NAME|INDEX] [--layers 1,2,3]\n"
    "              [--format text|jsonl] [--color auto|always|never] [--plugin PATH]\n"
    "              [--progress auto|always|never] [--threads N] [--timings]\n";

// Captures at least this long show progress on a terminal by default.
constexpr uint64_t kProgressSampleThreshold = 100000000;
// More threads than this only add start-up cost, on any machine in use.
constexpr uint64_t kMaxThreads = 1024;
constexpr const char* kPluginFileName = "liblindec.so";
constexpr const char* kJitterDescriptor = "<jitterSyncFieldDiv>";

const std::vector<FlagSpec> kFlags = {
    {"ldf", true},
    {"composite-config", true},
    {"jitter-sync-field-div", true},
    {"max-spike-time", true},
    {"hide-noenc", false},
    {"option", true, true},
    {"channel", true},
    {"layers", true},
    {"format", true},
    {"color", true},
    {"plugin", true},
    {"progress", true},
    {"threads", true},
    {"timings", false},
    {"help", false},
};

struct DecodeRequest {
  std::string capturePath;
  std::string pluginPath;
  std::string channel;
  std::set<uint32_t> layers;  // empty: every layer registered
  bool jsonl = false;
  std::string colour = "auto";
  std::string progress = "auto";
  unsigned threads = 0;  // 0: one per hardware thread
  bool timings = false;  // the wall time of each phase on stderr
  // Plug-in option values by descriptor, in the order given.
  std::vector<std::pair<std::string, std::string>> options;
};

int usageError(const std::string& message) {
  std::fprintf(stderr, "lindec decode: %s\n%s", message.c_str(), kUsage);
  return ExitUsage;
}

int inputError(const std::string& message) {
  std::fprintf(stderr, "lindec: %s\n", message.c_str());
  return ExitUsage;
}

std::string defaultPluginPath() {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return kPluginFileName;
  std::string path(self, static_cast<size_t>(length));
  size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" +
         kPluginFileName;
}

bool oneOf(const std::string& value, std::initializer_list<const char*> choices) {
  for (const char* choice : choices) {
    if (value == choice) return true;
  }
  return false;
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

bool parseRequest(const std::vector<std::string>& args, DecodeRequest* request,
                  std::string* error) {
  ParsedArguments parsed;
  if (!parseArguments(args, kFlags, &parsed, error)) return false;
  if (parsed.positional.size() != 1) {
    *error = parsed.positional.empty() ? "no capture file given" : "more than one capture given";
    return false;
  }
  request->capturePath = parsed.positional[0];
  request->pluginPath = parsed.value("plugin").value_or(defaultPluginPath());
  request->channel = parsed.value("channel").value_or("");
  std::string format = parsed.value("format").value_or("text");
  if (!oneOf(format, {"text", "jsonl"})) {
    *error = "--format is text or jsonl, not '" + format + "'";
    return false;
  }
  request->jsonl = format == "jsonl";
  request->colour = parsed.value("color").value_or("auto");
  request->progress = parsed.value("progress").value_or("auto");
  for (auto [flag, value] :
       {std::pair{"color", request->colour}, std::pair{"progress", request->progress}}) {
    if (!oneOf(value, {"auto", "always", "never"})) {
      *error = std::string("--") + flag + " is auto, always or never, not '" + value + "'";
      return false;
    }
  }
  request->timings = parsed.has("timings");
  if (auto threads = parsed.value("threads")) {
    uint64_t n = 0;
    if (!capture::parseUnsigned(*threads, &n) || n == 0 || n > kMaxThreads) {
      *error = "--threads takes a whole number from 1 to " + std::to_string(kMaxThreads) +
               ", not '" + *threads + "'";
      return false;
    }
    request->threads = static_cast<unsigned>(n);
  }
  if (auto layers = parsed.value("layers");
      layers && !parseLayers(*layers, &request->layers, error)) {
    return false;
  }

  // The named options are spellings of plug-in options; --option reaches any.
  const std::pair<const char*, const char*> named[] = {
      {"ldf", "<ldf>"},
      {"composite-config", "<compositeConfig>"},
      {"jitter-sync-field-div", kJitterDescriptor},
      {"max-spike-time", "<maxSpikeTime>"},
  };
  for (auto [flag, descriptor] : named) {
    if (auto value = parsed.value(flag)) request->options.emplace_back(descriptor, *value);
  }
  if (parsed.has("hide-noenc")) request->options.emplace_back("SHOWnoenc,HIDEnoenc", "HIDEnoenc");
  if (parsed.has("option")) {
    for (const std::string& assignment : parsed.flags.at("option")) {
      size_t equals = assignment.find('=');
      if (equals == std::string::npos || equals == 0) {
        *error = "--option takes 'DESCRIPTOR=VALUE', not '" + assignment + "'";
        return false;
      }
      request->options.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
    }
  }
  return true;
}

// With --timings, the wall time of each phase of a decode on stderr, for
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

bool givenOption(const DecodeRequest& request, const std::string& descriptor) {
  for (const auto& [name, value] : request.options) {
    if (name == descriptor) return true;
  }
  return false;
}

// An LDF that cannot be opened is an input error of the command line; the
// plug-in would only fail its first layer.
bool checkLdfReadable(const DecodeRequest& request, std::string* error) {
  for (const auto& [descriptor, value] : request.options) {
    if (descriptor != "<ldf>" || value.empty()) continue;
    if (!ldfReadable(value, error)) return false;
  }
  return true;
}

std::string listDescriptors(const host::Options& options) {
  std::string list;
  for (const auto& option : options.registered()) {
    if (!list.empty()) list += ", ";
    list += "'" + option.descriptor + "'";
  }
  return list;
}

}  // namespace

int runDecode(const std::vector<std::string>& args) {
  DecodeRequest request;
  std::string error;
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return ExitOk;
    }
  }
  if (!parseRequest(args, &request, &error)) return usageError(error);
  PhaseTimes times(request.timings);
  if (!checkLdfReadable(request, &error)) return inputError(error);

  host::PluginLoader plugin;
  if (!plugin.load(request.pluginPath, &error)) return inputError(error);

  Progress progress(request.progress == "always" ||
                    (request.progress == "auto" && isTerminal(stderr)));
  capture::ReadOptions readOptions;
  readOptions.channel = request.channel;
  readOptions.threads = parallel::threadCount(request.threads);
  if (progress.enabled()) {
    // The total is samples for sigrok sessions and bytes for text formats;
    // either way a short capture reads too fast to need a progress line.
    readOptions.progress = [&](uint64_t done, uint64_t total) {
      if (request.progress == "always" || total >= kProgressSampleThreshold) {
        progress.update("reading capture", done, total);
      }
    };
  }
  capture::Capture capture;
  if (!capture::readCapture(request.capturePath, readOptions, &capture, &error)) {
    progress.finish();
    return inputError(error);
  }
  progress.finish();
  times.done("read capture");
  if (capture.unknownLevels > 0) {
    std::fprintf(stderr, "lindec: note: %llu x/z values on '%s' read as recessive\n",
                 static_cast<unsigned long long>(capture.unknownLevels), capture.channel.c_str());
  }

  host::Host host;
  for (const auto& [descriptor, value] : request.options)
    host.options().set(descriptor, value);
  std::set<std::string> fromResolution;
  if (!givenOption(request, kJitterDescriptor)) {
    int32_t divisor = jitterDivisorForSamplePeriod(capture.samplePeriodNs);
    host.options().set(kJitterDescriptor, std::to_string(divisor));
    fromResolution.insert(kJitterDescriptor);
    if (!request.jsonl) {
      std::fprintf(stderr,
                   "lindec: note: %s = %d, from the sample resolution of %lld ns "
                   "(--jitter-sync-field-div sets it)\n",
                   kJitterDescriptor, divisor, static_cast<long long>(capture.samplePeriodNs));
    }
  }

  if (plugin.entry()(host.proto(), 0) != 1) {
    std::fprintf(stderr,
                 "lindec: the plug-in '%s' could not create a decoder (PROTO_Interface "
                 "answered -1)\n",
                 request.pluginPath.c_str());
    return ExitLayerFailed;
  }
  if (!host.options().errors().empty()) return usageError(host.options().errors().front());
  for (const std::string& unknown : host.options().unregisteredValues()) {
    if (fromResolution.count(unknown)) continue;
    return usageError("the plug-in has no option '" + unknown + "'; it has " +
                      listDescriptors(host.options()));
  }

  host::TransitionSource samples(std::move(capture.transitions));
  host.setSamples(&samples);
  catchInterrupts();
  bool showDecodeProgress = progress.enabled() && (request.progress == "always" ||
                                                   capture.sampleCount >= kProgressSampleThreshold);
  const uint64_t totalPolls = static_cast<uint64_t>(samples.count()) / kPollInterval + 1;
  host.setPollHook([&] {
    if (showDecodeProgress) progress.update("decoding", host.polls(), totalPolls);
    return interrupted();
  });

  std::vector<host::LayerResult> results;
  bool passed = host::runDecodePass(host, &results, &error);
  progress.finish();
  times.done("decode");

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
  choice.threads = readOptions.threads;
  choice.stop = interrupted;
  choice.colour = !request.jsonl &&
                  (request.colour == "always" || (request.colour == "auto" && isTerminal(stdout)));
  // Nothing has gone to stdout yet, so its buffer may still be chosen.
  static char outputBuffer[1 << 20];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  if (request.jsonl) {
    writeJsonLines(stdout, host, reportOptions(host.options(), fromResolution, capture.channel),
                   results, choice);
  } else {
    for (const std::string& line : host.log())
      std::fprintf(stderr, "%s\n", line.c_str());
    writeText(stdout, host, results, choice);
  }
  std::fflush(stdout);
  times.done("write records");

  if (interrupted()) {
    std::fprintf(stderr, "lindec: interrupted\n");
    return ExitInterrupted;
  }
  if (!passed) {
    std::fprintf(stderr, "lindec: %s\n", error.c_str());
    return ExitLayerFailed;
  }
  return ExitOk;
}

}  // namespace lindec::cli
