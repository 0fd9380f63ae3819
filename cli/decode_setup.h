// The setup every command that decodes a capture shares (decode, stats,
// ldf --infer and report): where the plug-in is, the plug-in options the
// command line gives, progress while reading, and one pass of the decoder
// over the capture with the jitter option filled from the sample resolution.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "capture/capture.h"
#include "cli/arguments.h"
#include "cli/terminal.h"
#include "host/decode_pass.h"
#include "host/host.h"
#include "host/plugin_loader.h"
#include "host/sample_source.h"

namespace lindec::cli {

inline constexpr const char* kJitterDescriptor = "<jitterSyncFieldDiv>";
inline constexpr const char* kLdfDescriptor = "<ldf>";
inline constexpr const char* kCompositeDescriptor = "<compositeConfig>";

// The plug-in's numeric options and the values that make sense for them,
// as --help states them. A spike filter longer than a bit at the slowest
// rate (100 baud) would take every bit for a spike; a divisor below 1
// accepts any sync field, or none.
struct NumericOption {
  const char* descriptor;
  const char* flag;
  const char* what;
  int64_t min;
  int64_t max;
};
inline constexpr NumericOption kNumericOptions[] = {
    {"<maxSpikeTime>", "max-spike-time", "nanoseconds", 0, 10000000},
    {kJitterDescriptor, "jitter-sync-field-div", "a divisor", 1, 1000000},
};
// Captures at least this long show progress on a terminal by default.
inline constexpr uint64_t kProgressSampleThreshold = 100000000;

// Plug-in option values by descriptor, in the order given.
using PluginOptions = std::vector<std::pair<std::string, std::string>>;

// The liblindec.so beside the running lindec.
std::string defaultPluginPath();

bool oneOf(const std::string& value, std::initializer_list<const char*> choices);

bool givenOption(const PluginOptions& options, const std::string& descriptor);

// The last value given for a plug-in option, or "" when none was.
std::string optionValue(const PluginOptions& options, const std::string& descriptor);

// The plug-in options of the command line: --ldf (unless `skipLdf`, as for
// --ldf auto), --composite-config, --jitter-sync-field-div,
// --max-spike-time, --hide-noenc and every --option, in that order. False
// with a message for a malformed --option.
bool parsePluginOptions(const ParsedArguments& parsed, bool skipLdf, PluginOptions* options,
                        std::string* error);

// An LDF that cannot be opened is an input error of the command line; the
// plug-in would only fail its first layer.
bool checkLdfReadable(const PluginOptions& options, std::string* error);

// "lindec: MESSAGE" on stderr; the usage exit code.
int inputError(const std::string& message);

// While one lives on a thread, the errors the commands' steps say there
// (usageError, inputError, a decoder that does not start) are kept in it,
// not printed: for a program that runs those steps inside itself and
// reports their failures its own way. The first error is kept.
class MessageCapture {
 public:
  MessageCapture();
  ~MessageCapture();
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  // The capture of this thread, or null.
  static MessageCapture* active();
  // Keeps the message (when it is the first) and returns `code`; `usage`
  // says a usage error (a bad option), not a bad input.
  int take(int code, const std::string& message, bool usage = false);

  int code() const { return code_; }  // -1 while nothing failed
  bool usage() const { return usage_; }
  const std::string& message() const { return message_; }

 private:
  MessageCapture* outer_;
  int code_ = -1;
  bool usage_ = false;
  std::string message_;
};

// Whether the --progress choice ("auto", "always" or "never") shows progress.
bool progressWanted(const std::string& choice);

// A progress line while reading, for long captures unless the choice is
// "always".
void showReadProgress(Progress& progress, const std::string& choice,
                      capture::ReadOptions* readOptions);

// What a pass needs besides the host and the capture.
struct PassSetup {
  const PluginOptions* options = nullptr;
  bool jitterGiven = false;  // else it is filled from the sample resolution
  std::string pluginPath;    // named in the message when no decoder starts
  std::string progress = "auto";
  uint32_t lastLayer = UINT32_MAX;
  // Prints a usage error of the command and returns its exit code.
  std::function<int(const std::string&)> usageError;
  // Called with the filled divisor before the decoder starts, if set.
  std::function<void(int32_t)> noteJitter;
  // Whether to stop the pass; empty: on Ctrl-C (interrupted).
  std::function<bool()> stop;
};

// The result of one pass: the records of every layer that ran.
struct PassResult {
  std::vector<host::LayerResult> results;
  bool passed = false;  // every layer returned a record count
  std::string error;    // why a layer failed, when !passed
};

// Sets the options on `host` and starts the plug-in's decoder there, with
// the jitter option filled from the sample resolution unless given: what
// every pass of the command will do, tried once, with its errors said.
// Returns -1 when the decoder started, else the exit code. *passOptions
// gets the options every pass sets (the filled jitter option included).
int startPluginDecoder(const PassSetup& setup, host::PluginLoader& plugin, host::Host& host,
                       const capture::CaptureInfo& capture, std::set<std::string>* fromResolution,
                       PluginOptions* passOptions);

// Sets the options on `host`, starts the plug-in's decoder and runs every
// layer up to setup.lastLayer over `samples`, with a progress line as asked
// and Ctrl-C answered. Returns -1 when the pass ran (result->passed says
// whether every layer did), else the exit code after saying why.
int runPluginPass(const PassSetup& setup, host::PluginLoader& plugin, host::Host& host,
                  const host::SampleSource& samples, const capture::Capture& capture,
                  Progress& progress, std::set<std::string>* fromResolution, PassResult* result);

}  // namespace lindec::cli
