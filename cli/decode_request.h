// What `lindec decode` and `lindec stats` are asked to do: their flags, and
// the command line parsed into a request; the other commands that decode
// (report, ldf --infer) take its input and plug-in options.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/capture_input.h"
#include "cli/decode_setup.h"
#include "cli/decoding_commands.h"
#include "cli/record_filter.h"
#include "cli/window_writer.h"
#include "noise/glitch_width.h"

namespace lindec::cli {

inline constexpr const char* kUsage =
    "usage: lindec decode CAPTURE|- [--ldf FILE|auto] [OPTIONS]\n";
inline constexpr const char* kAbout =
    "\n"
    "Decodes a capture (VCD, CSV, sigrok session or CSV, an analyser's CSV export, or a raw\n"
    "sample stream; '-' reads standard input) through the plug-in's three layers: bit fields,\n"
    "frames and signals. The text shows one line per frame; frames and signals need the\n"
    "cluster's LDF, or --ldf auto to infer one from the capture.\n"
    "\n"
    "options:\n";
inline constexpr const char* kStatsUsage =
    "usage: lindec stats CAPTURE [--ldf FILE|auto] [decode options] [--format text|json]\n";
inline constexpr const char* kStatsAbout =
    "\n"
    "Decodes the capture as lindec decode does, then measures it: each frame's timing against\n"
    "its nominal time, each identifier's counts, errors and periods, the bus load, wake-up\n"
    "pulses, sleep and go-to-sleep commands, and which of the LDF's schedule tables ran.\n"
    "--format json gives one JSON object.\n"
    "\n"
    "options:\n";

// Frames per window by default: enough that a window's pass and its LDF
// load cost little beside its records, few enough that the windows in
// flight on every thread hold a few megabytes each.
inline constexpr uint64_t kDefaultWindowFrames = 512;  // as --help says
// Transitions handed to the window cutter at a time.
inline constexpr size_t kFeedBlock = size_t{1} << 16;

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
  DecodingCommand command = kDecodeCommand;  // whose flags the command line is read with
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
  noise::GlitchRequest glitch;  // --glitch-filter: off unless given
  bool quiet = false;
  bool recordsView = false;
  FrameFilter filter;
  bool stats = false;      // lindec stats: the bus analysis in place of the records
  bool statsJson = false;  // stats --format json
  bool timing = false;     // decode --timing
  // --bus CHANNEL[:LDF] as given, in order; empty: one bus, --channel's.
  std::vector<std::string> buses;
  std::set<std::string> onlyBuses;  // --only-bus
  bool follow = false;              // a live input, each frame written as it is complete
  int64_t intervalNs = 1000000000;  // stats --follow: stream time between running figures
  // Whether to stop now. Empty: the command's own Ctrl-C (catchInterrupts
  // and interrupted). A program that runs the decode inside itself (the
  // Python module) gives its own and keeps its own signal handling.
  std::function<bool()> stop;
};

// Whether the request's decode is to stop.
bool stopRequested(const DecodeRequest& request);

// Names the command and its usage in the messages usageError prints.
void setDecodeCommand(const char* command, const char* usage);
// "lindec COMMAND: MESSAGE" and the usage on stderr; the usage exit code.
int usageError(const std::string& message);

// The flags `command` takes, and the others of the table refused with the
// commands that take them.
std::vector<FlagSpec> flagsOf(DecodingCommand command);
// Decode's flags.
const std::vector<FlagSpec>& decodeFlags();

// Parses the command line of request->command (with `extraFlags`, when
// given, added; the parsed words into *parsedOut when given). False with a
// message for the usage error.
bool parseRequest(const std::vector<std::string>& args, DecodeRequest* request, std::string* error,
                  const std::vector<FlagSpec>* extraFlags = nullptr,
                  ParsedArguments* parsedOut = nullptr);

// The files the request reads: the capture, its LDF and each bus's LDF.
std::vector<std::string> inputsOf(const DecodeRequest& request);

// The LDF the plug-in is to load, or empty.
std::string ldfOption(const DecodeRequest& request);

}  // namespace lindec::cli
