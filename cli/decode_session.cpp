#include "cli/decode_session.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "cli/exit_codes.h"
#include "cli/jitter_default.h"
#include "cli/terminal.h"
#include "decoder_access/ldf_load.h"

namespace lindec::cli {

namespace {

// Captures at least this long show progress on a terminal by default.
constexpr uint64_t kProgressSampleThreshold = 100000000;
constexpr const char* kPluginFileName = "liblindec.so";
constexpr const char* kJitterDescriptor = "<jitterSyncFieldDiv>";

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

bool givenOption(const SessionRequest& request, const std::string& descriptor) {
  for (const auto& [name, value] : request.options) {
    if (name == descriptor) return true;
  }
  return false;
}

// An LDF that cannot be opened is an input error of the command line; the
// plug-in would only fail its first layer.
bool checkLdfReadable(const SessionRequest& request, std::string* error) {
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

int inputError(const std::string& message) {
  std::fprintf(stderr, "lindec: %s\n", message.c_str());
  return ExitUsage;
}

}  // namespace

const std::vector<FlagSpec>& decodeOptionFlags() {
  static const std::vector<FlagSpec> flags = {
      {"ldf", true, false, "FILE", "the cluster's LDF: frames, signals and their plots"},
      {"composite-config", true, false, "NAME", "the LDF's composite configuration to apply"},
      {"jitter-sync-field-div", true, false, "N",
       "a sync field's later periods may differ from its first by period / N (default: from "
       "the sample resolution, at most 200)"},
      {"max-spike-time", true, false, "NS",
       "level changes that last less than NS nanoseconds are spikes, not bits (12800)"},
      {"hide-noenc", false, false, nullptr, "leaves out signals the LDF gives no encoding"},
      {"option", true, true, "'DESCRIPTOR=VALUE'",
       "sets any option of the plug-in by its descriptor"},
      {"channel", true, false, "NAME|NUMBER", "the wire, column or probe to read"},
      {"plugin", true, false, "PATH",
       "the decoder plug-in to load (the liblindec.so beside lindec)"},
      {"progress", true, false, "auto|always|never",
       "a progress line on stderr for long captures and large reports (auto: on a terminal)"},
      {"help", false, false, nullptr, "this text"},
  };
  return flags;
}

std::string SessionRequest::optionValue(const std::string& descriptor) const {
  std::string value;
  for (const auto& [name, given] : options) {
    if (name == descriptor) value = given;
  }
  return value;
}

bool parseSessionRequest(const ParsedArguments& parsed, SessionRequest* request,
                         std::string* error) {
  if (parsed.positional.size() != 1) {
    *error = parsed.positional.empty() ? "no capture file given" : "more than one capture given";
    return false;
  }
  request->capturePath = parsed.positional[0];
  request->pluginPath = parsed.value("plugin").value_or(defaultPluginPath());
  request->channel = parsed.value("channel").value_or("");
  request->progress = parsed.value("progress").value_or("auto");
  if (!oneOf(request->progress, {"auto", "always", "never"})) {
    *error = "--progress is auto, always or never, not '" + request->progress + "'";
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

access::InstanceView DecodeSession::instanceOf(uint32_t layer) const {
  // Only the plug-in built with this command has a known instance layout;
  // the view tells it by the loaded module's build id.
  access::InstanceView view;
  for (const auto& decoder : host.decoders()) {
    if (decoder.layer == layer) view = access::viewInstance(plugin.entry(), decoder.context);
  }
  return view;
}

const host::LayerResult* DecodeSession::layer(uint32_t number) const {
  for (const auto& result : results) {
    if (result.layer == number) return &result;
  }
  return nullptr;
}

int runDecodeSession(const std::string& command, const char* usage, bool quietNotes,
                     DecodeSession* session) {
  SessionRequest& request = session->request;
  auto usageError = [&](const std::string& message) {
    std::fprintf(stderr, "lindec %s: %s\n%s", command.c_str(), message.c_str(), usage);
    return ExitUsage;
  };
  std::string error;
  if (!checkLdfReadable(request, &error)) return inputError(error);
  if (!session->plugin.load(request.pluginPath, &error)) return inputError(error);

  Progress progress(request.progress == "always" ||
                    (request.progress == "auto" && isTerminal(stderr)));
  capture::ReadOptions readOptions;
  readOptions.channel = request.channel;
  if (progress.enabled()) {
    // The total is samples for sigrok sessions and bytes for text formats;
    // either way a short capture reads too fast to need a progress line.
    readOptions.progress = [&](uint64_t done, uint64_t total) {
      if (request.progress == "always" || total >= kProgressSampleThreshold) {
        progress.update("reading capture", done, total);
      }
    };
  }
  capture::Capture& capture = session->capture;
  if (!capture::readCapture(request.capturePath, readOptions, &capture, &error)) {
    progress.finish();
    return inputError(error);
  }
  progress.finish();
  if (capture.unknownLevels > 0) {
    std::fprintf(stderr, "lindec: note: %llu x/z values on '%s' read as recessive\n",
                 static_cast<unsigned long long>(capture.unknownLevels), capture.channel.c_str());
  }

  host::Host& host = session->host;
  for (const auto& [descriptor, value] : request.options)
    host.options().set(descriptor, value);
  if (!givenOption(request, kJitterDescriptor)) {
    int32_t divisor = jitterDivisorForSamplePeriod(capture.samplePeriodNs);
    host.options().set(kJitterDescriptor, std::to_string(divisor));
    session->fromResolution.insert(kJitterDescriptor);
    if (!quietNotes) {
      std::fprintf(stderr,
                   "lindec: note: %s = %d, from the sample resolution of %lld ns "
                   "(--jitter-sync-field-div sets it)\n",
                   kJitterDescriptor, divisor, static_cast<long long>(capture.samplePeriodNs));
    }
  }

  if (session->plugin.entry()(host.proto(), 0) != 1) {
    std::fprintf(stderr,
                 "lindec: the plug-in '%s' could not create a decoder (PROTO_Interface "
                 "answered -1)\n",
                 request.pluginPath.c_str());
    return ExitLayerFailed;
  }
  if (!host.options().errors().empty()) return usageError(host.options().errors().front());
  for (const std::string& unknown : host.options().unregisteredValues()) {
    if (session->fromResolution.count(unknown)) continue;
    return usageError("the plug-in has no option '" + unknown + "'; it has " +
                      listDescriptors(host.options()));
  }

  session->samples = host::TransitionSource(std::move(capture.transitions));
  host.setSamples(&session->samples);
  catchInterrupts();
  bool showDecodeProgress = progress.enabled() && (request.progress == "always" ||
                                                   capture.sampleCount >= kProgressSampleThreshold);
  const uint64_t totalPolls = static_cast<uint64_t>(session->samples.count()) / kPollInterval + 1;
  host.setPollHook([&] {
    if (showDecodeProgress) progress.update("decoding", host.polls(), totalPolls);
    return interrupted();
  });
  session->passed = host::runDecodePass(host, &session->results, &session->error);
  host.setPollHook({});
  progress.finish();
  return -1;
}

int finishDecodeSession(const DecodeSession& session) {
  if (interrupted()) {
    std::fprintf(stderr, "lindec: interrupted\n");
    return ExitInterrupted;
  }
  if (!session.passed) {
    std::fprintf(stderr, "lindec: %s\n", session.error.c_str());
    return ExitLayerFailed;
  }
  return ExitOk;
}

}  // namespace lindec::cli
