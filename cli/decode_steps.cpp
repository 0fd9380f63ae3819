#include "cli/decode_steps.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "capture/capture.h"
#include "cli/capture_input.h"
#include "cli/exit_codes.h"
#include "lindec/records.h"
#include "parallel/ordered_tasks.h"

namespace lindec::cli {

bool TemporaryLdf::write(const std::string& text, std::string* error, const char* stem) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX.ldf")).string();
  const int fd = mkstemps(pattern.data(), 4);
  if (fd < 0) {
    *error = "cannot create a temporary LDF in " + std::filesystem::temp_directory_path().string() +
             ": " + std::strerror(errno);
    return false;
  }
  path_ = pattern;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written) *error = "cannot write the temporary LDF " + path_;
  return written;
}

TemporaryLdf::~TemporaryLdf() {
  if (!path_.empty()) std::remove(path_.c_str());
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

// Sets the options up and runs every layer once. Goes on when the pass
// ran (pass->passed says whether every layer did), else the exit code
// after saying why.
Step runPass(const DecodeRequest& request, host::PluginLoader& plugin,
             const capture::Capture& capture, const PluginOptions& options, Progress& progress,
             std::set<std::string>* fromResolution, Pass* pass) {
  PassSetup setup;
  setup.options = &options;
  setup.jitterGiven = givenOption(request.options, kJitterDescriptor);
  setup.pluginPath = request.pluginPath;
  setup.progress = request.progress;
  // The analysis reads layers 1 and 2 only.
  setup.lastLayer = request.stats ? 2 : UINT32_MAX;
  setup.stop = request.stop;
  host::TransitionView samples(capture.transitions);
  const Step step = runPluginPass(setup, plugin, *pass->host, samples, capture, progress,
                                  fromResolution, &pass->result);
  pass->host->setSamples(nullptr);
  return step;
}

// The read options the request gives.
capture::ReadOptions readOptionsOf(const DecodeRequest& request, Progress& progress) {
  capture::ReadOptions readOptions;
  readOptions.channel = request.channel;
  readOptions.endTimeNs = request.endTimeNs;
  readOptions.threads = parallel::threadCount(request.threads);
  readOptions.stop = [&request] { return stopRequested(request); };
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
Step readInput(const DecodeRequest& request, Progress& progress, capture::Capture* capture,
               LineNoise* noise) {
  // Ctrl-C while reading ends the read; the command then stops.
  if (!request.stop) catchInterrupts();
  const capture::ReadOptions readOptions = readOptionsOf(request, progress);
  std::string error;
  const bool read = readCaptureInput(request.input, readOptions, capture, &error);
  progress.finish();
  if (!read) return inputError(error);
  if (stopRequested(request)) {
    if (request.stop) return exitCodeOf(Outcome::Interrupted);
    std::fprintf(stderr, "lindec: interrupted\n");
    return exitCodeOf(Outcome::Interrupted);
  }
  if (Step step = checkEndTime(request, *capture); step.ends()) return step.code();
  if (!capture->note.empty() && !request.quiet) {
    std::fprintf(stderr, "lindec: note: %s\n", capture->note.c_str());
  }
  if (request.invert) capture::invertLevels(capture);
  if (noise != nullptr && noise->active()) {
    noise->filterWhole(capture);
  } else if (noise == nullptr && request.glitch.kind != noise::GlitchRequest::Kind::Off) {
    LineNoise filter(request, false);
    filter.filterWhole(capture);
  }
  if (capture->unknownLevels > 0 && !request.quiet) {
    std::fprintf(stderr, "lindec: note: %llu x/z values on '%s' read as recessive\n",
                 static_cast<unsigned long long>(capture->unknownLevels), capture->channel.c_str());
  }
  return Step::goOn();
}

// The options without any LDF: what a pass for inferring the cluster uses.
PluginOptions optionsWithoutLdf(const DecodeRequest& request) {
  PluginOptions options;
  for (const auto& option : request.options)
    if (option.first != kLdfDescriptor) options.push_back(option);
  return options;
}

// A layer-1 pass over the capture, and the cluster its records show.
Step inferFromCapture(const DecodeRequest& request, host::PluginLoader& plugin,
                      const capture::Capture& capture, Progress& progress,
                      infer::InferredCluster* cluster) {
  Pass pass;
  std::set<std::string> fromResolution;
  if (Step step = runPass(request, plugin, capture, optionsWithoutLdf(request), progress,
                          &fromResolution, &pass);
      step.ends()) {
    return step.code();
  }
  if (stopRequested(request)) {
    if (request.stop) return exitCodeOf(Outcome::Interrupted);
    std::fprintf(stderr, "lindec: interrupted\n");
    return exitCodeOf(Outcome::Interrupted);
  }
  // Layer 1 is all the inference needs.
  if (pass.result.results.empty() || pass.result.results.front().layer != 1 ||
      (pass.result.results.front().count() == 0 && !pass.result.passed)) {
    std::fprintf(stderr, "lindec: %s\n", pass.result.error.c_str());
    return exitCodeOf(Outcome::PluginFailed);
  }
  const host::LayerResult& layer1 = pass.result.results.front();
  std::vector<Layer1Record> records(static_cast<size_t>(layer1.count()));
  for (int32_t i = 0; i < layer1.count(); ++i)
    records[i] = *static_cast<const Layer1Record*>(layer1.record(i));
  *cluster = infer::inferCluster(records, capture.transitions);
  return Step::goOn();
}

void noteInferredCluster(const infer::InferredCluster& cluster, const std::string& bus,
                         bool aboutInfer) {
  const std::string who = bus.empty() ? "lindec: " : "lindec: bus " + bus + ": ";
  std::fprintf(stderr, "%sinferred the cluster%s: %zu identifier(s)%s\n", who.c_str(),
               bus.empty() ? " from the capture" : "", cluster.frames.size(),
               aboutInfer ? " (lindec ldf --infer writes it as an LDF)" : "");
  const std::string unanswered = infer::unknownUnansweredIds(cluster);
  if (unanswered.empty()) return;
  std::fprintf(stderr,
               "%snever answered, so of unknown length and checksum model: %s (their headers "
               "show as having no response)\n",
               who.c_str(), unanswered.c_str());
}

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

Step checkEndTime(const DecodeRequest& request, const capture::CaptureInfo& capture) {
  if (request.endTimeNs < 0 || capture.format == "export-csv" || capture.format == "sigrok-csv") {
    return Step::goOn();
  }
  return usageError("--end-time sets the end of a CSV export that lists changes; " +
                    request.capturePath + " is a " + capture.format + " capture");
}

}  // namespace lindec::cli
