/*
 * Turns parsed flags into plug-in option values, then starts the plug-in's decoder and runs the
 * decode pass over a capture. Options travel as an ordered list of descriptor and value pairs:
 * parsePluginOptions fills it, startPluginDecoder copies it, adds a jitter divisor if none was
 * given, and hands it to the host. The steps that start and run the decoder return -1 to carry on,
 * or an exit code once the message is reported. Input errors and a failed decoder start go to the
 * thread's innermost MessageCapture if one is active, else to stderr.
 */
#include "cli/decode_setup.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string_view>

#include "cli/exit_codes.h"
#include "cli/jitter_default.h"
#include "decoder_access/ldf_load.h"
#include "text/escaped.h"
#include "text/integers.h"

namespace lindec::cli {

namespace {

constexpr const char* kPluginFileName = "liblindec.so";

std::string listDescriptors(const host::Options& options) {
  std::string list;
  for (const auto& option : options.registered()) {
    if (!list.empty()) list += ", ";
    list += "'" + option.descriptor + "'";
  }
  return list;
}

}  // namespace

std::string defaultPluginPath() {
  char self[PATH_MAX];
  // readlink writes no terminating NUL, so the string below is built from the returned length.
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

// True even for an option given an empty value, which optionValue cannot tell from one not given.
bool givenOption(const PluginOptions& options, const std::string& descriptor) {
  for (const auto& [name, value] : options) {
    if (name == descriptor) return true;
  }
  return false;
}

// The last value wins, so the loop runs to the end instead of returning at the first match.
std::string optionValue(const PluginOptions& options, const std::string& descriptor) {
  std::string value;
  for (const auto& [name, given] : options) {
    if (name == descriptor) value = given;
  }
  return value;
}

// Appends the named flags first and --option assignments after them, so for the same descriptor
// optionValue finds the --option one. On failure the list keeps what was appended so far.
bool parsePluginOptions(const ParsedArguments& parsed, bool skipLdf, PluginOptions* options,
                        std::string* error) {
  // The named options are spellings of plug-in options; --option reaches any.
  const std::pair<const char*, const char*> named[] = {
      {"ldf", kLdfDescriptor},
      {"composite-config", "<compositeConfig>"},
      {"jitter-sync-field-div", kJitterDescriptor},
      {"max-spike-time", "<maxSpikeTime>"},
  };
  for (auto [flag, descriptor] : named) {
    // Skips only the --ldf flag; an LDF descriptor given through --option is still added.
    if (skipLdf && std::string_view(flag) == "ldf") continue;
    if (auto value = parsed.value(flag)) options->emplace_back(descriptor, *value);
  }
  if (parsed.has("hide-noenc")) options->emplace_back("SHOWnoenc,HIDEnoenc", "HIDEnoenc");
  if (parsed.has("option")) {
    for (const std::string& assignment : parsed.flags.at("option")) {
      // Splits at the first '=': 'a=b=c' sets a to 'b=c', and 'a=' sets it to an empty value, but
      // '=b' is refused.
      size_t equals = assignment.find('=');
      if (equals == std::string::npos || equals == 0) {
        *error = "--option takes 'DESCRIPTOR=VALUE', not '" + assignment + "'";
        return false;
      }
      options->emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
    }
  }
  // However the value was spelt, the range holds.
  for (const auto& [descriptor, value] : *options) {
    // Passes over ranges of other descriptors and values that parse and lie within the inclusive
    // bounds; what is left is an error, worded with the flag's name even if the value came through
    // --option.
    for (const NumericOption& range : kNumericOptions) {
      int64_t number = 0;
      if (descriptor != range.descriptor ||
          (text::parseInteger(value, &number) == text::IntegerParse::Ok && number >= range.min &&
           number <= range.max)) {
        continue;
      }
      *error = std::string("--") + range.flag + " takes " + range.what + " from " +
               std::to_string(range.min) + " to " + std::to_string(range.max) + ", not '" + value +
               "'";
      return false;
    }
  }
  return true;
}

bool checkLdfReadable(const PluginOptions& options, std::string* error) {
  for (const auto& [descriptor, value] : options) {
    if (descriptor != kLdfDescriptor || value.empty()) continue;
    if (!ldfReadable(value, error)) return false;
  }
  return true;
}

namespace {
// One per thread, so a capture does not take messages reported on another thread.
thread_local MessageCapture* activeCapture = nullptr;
}  // namespace

// Captures nest: each remembers the one it displaces and its destructor restores it, so they must
// be destroyed in reverse order, on the thread that made them.
MessageCapture::MessageCapture() : outer_(activeCapture) {
  activeCapture = this;
}

MessageCapture::~MessageCapture() {
  activeCapture = outer_;
}

MessageCapture* MessageCapture::active() {
  return activeCapture;
}

// Keeps only the first message, while a negative code_ marks none taken yet. The caller's own code
// is returned even when an earlier one is kept.
int MessageCapture::take(int code, const std::string& message, bool usage) {
  if (code_ < 0) {
    code_ = code;
    usage_ = usage;
    message_ = message;
  }
  return code;
}

int inputError(const std::string& message) {
  // Whatever reader or check the message came from, no raw input byte
  // reaches the terminal, nor a caller that shows it.
  const std::string shown = text::escapeForMessage(message);
  if (MessageCapture* capture = MessageCapture::active()) return capture->take(ExitUsage, shown);
  std::fprintf(stderr, "lindec: %s\n", shown.c_str());
  return ExitUsage;
}

bool progressWanted(const std::string& choice) {
  return choice == "always" || (choice == "auto" && isTerminal(stderr));
}

// The callback holds a reference to progress, which must outlive the read; choice is reduced to a
// copied bool.
void showReadProgress(Progress& progress, const std::string& choice,
                      capture::ReadOptions* readOptions) {
  if (!progress.enabled()) return;
  // The total is samples for sigrok sessions and bytes for text formats;
  // either way a short capture reads too fast to need a progress line.
  readOptions->progress = [&progress, always = choice == "always"](uint64_t done, uint64_t total) {
    if (always || total >= kProgressSampleThreshold) {
      progress.update("reading capture", done, total);
    }
  };
}

int startPluginDecoder(const PassSetup& setup, host::PluginLoader& plugin, host::Host& host,
                       const capture::CaptureInfo& capture, std::set<std::string>* fromResolution,
                       PluginOptions* passOptions) {
  *passOptions = *setup.options;
  // The divisor goes into the pass's copy, not the request's options, and is noted in
  // fromResolution so that a plug-in without this option is not a usage error.
  if (!setup.jitterGiven) {
    int32_t divisor = jitterDivisorForSamplePeriod(capture.samplePeriodNs);
    passOptions->emplace_back(kJitterDescriptor, std::to_string(divisor));
    fromResolution->insert(kJitterDescriptor);
    if (setup.noteJitter) setup.noteJitter(divisor);
  }
  for (const auto& [descriptor, value] : *passOptions)
    host.options().set(descriptor, value);
  if (plugin.entry()(host.proto(), 0) != 1) {
    const std::string message = "the plug-in '" + setup.pluginPath +
                                "' could not create a decoder (PROTO_Interface answered -1)";
    if (MessageCapture* capture = MessageCapture::active()) {
      return capture->take(ExitLayerFailed, message);
    }
    std::fprintf(stderr, "lindec: %s\n", message.c_str());
    return ExitLayerFailed;
  }
  if (!host.options().errors().empty()) return setup.usageError(host.options().errors().front());
  for (const std::string& unknown : host.options().unregisteredValues()) {
    if (fromResolution->count(unknown)) continue;
    return setup.usageError("the plug-in has no option '" + unknown + "'; it has " +
                            listDescriptors(host.options()));
  }
  return -1;
}

int runPluginPass(const PassSetup& setup, host::PluginLoader& plugin, host::Host& host,
                  const host::SampleSource& samples, const capture::Capture& capture,
                  Progress& progress, std::set<std::string>* fromResolution, PassResult* result) {
  PluginOptions passOptions;
  if (int code = startPluginDecoder(setup, plugin, host, capture, fromResolution, &passOptions);
      code >= 0) {
    return code;
  }
  host.setSamples(&samples);
  const bool showDecodeProgress =
      progress.enabled() &&
      (setup.progress == "always" || capture.sampleCount >= kProgressSampleThreshold);
  // The added one keeps the total above zero when the samples number fewer than one poll interval.
  const uint64_t totalPolls = static_cast<uint64_t>(samples.count()) / kPollInterval + 1;
  // Returning true asks the pass to stop; this is checked whether or not progress is shown.
  host.setPollHook([&] {
    if (showDecodeProgress) progress.update("decoding", host.polls(), totalPolls);
    return setup.stop ? setup.stop() : interrupted();
  });
  result->passed = host::runDecodePass(host, &result->results, &result->error, setup.lastLayer);
  // The hook refers to this function's locals, so it must be removed before they go out of scope.
  host.setPollHook({});
  progress.finish();
  // A failed layer also ends here: the caller must look at result->passed.
  return -1;
}

}  // namespace lindec::cli
