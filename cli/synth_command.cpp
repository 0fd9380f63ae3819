/*
 * Turns frame scripts into a capture of the LIN line, written to a file or to standard output, or
 * as a raw sample stream. runSynth parses the flags into a SynthRequest, loads the LDF if one is
 * named, then reads and renders one script, or one per bus, and hands the transitions to a writer.
 * The LDF comes first because parsing a script needs its checksum rule. Most helpers return false
 * with a message that runSynth prints; useLdf prints its own and returns an exit code.
 */
#include "cli/synth_command.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "capture/bus_lines.h"
#include "capture/capture.h"
#include "capture/csv.h"
#include "capture/numbers.h"
#include "capture/raw_writer.h"
#include "capture/sigrok.h"
#include "capture/vcd.h"
#include "cli/arguments.h"
#include "cli/composite_configs.h"
#include "cli/exit_codes.h"
#include "cli/ldf_frames.h"
#include "cli/output_file.h"
#include "cli/output_guard.h"
#include "cli/terminal.h"
#include "decoder_access/ldf_load.h"
#include "host/host.h"
#include "synth/frame_script.h"
#include "synth/script_renderer.h"
#include "text/escaped.h"
#include "text/integers.h"

namespace lindec::cli {

namespace {

constexpr const char* kUsage =
    "usage: lindec synth [SCRIPT|-] -o OUT.vcd|OUT.csv|OUT.sr|- [--output-format "
    "vcd|csv|sr|binary]\n"
    "              [--bus-script CHANNEL=SCRIPT]... [--baud N] [--samplerate HZ]\n"
    "              [--chunk-bytes N] [--random N] [--seed N] [--ldf FILE [--composite-config "
    "NAME]]\n";

constexpr const char* kHelp =
    "\n"
    "Renders a frame script (see README.md, 'Synthesising traffic') as a capture of the LIN line.\n"
    "SCRIPT '-' reads standard input; it may be left out when --random is given.\n"
    "\n"
    "With --bus-script, once per bus, the capture holds several buses side by side, as a logic\n"
    "analyser records them: a VCD wire, a CSV column or a sigrok probe each (bit k for the k-th\n"
    "--bus-script), named CHANNEL. Each bus is its own script rendered alone, at its own rate\n"
    "(its 'baud' lines, else --baud); --random N adds N random frames to every bus, bus k drawing\n"
    "them from seed --seed + k; --ldf applies to every bus. The capture lasts as long as the\n"
    "longest bus; the others stay idle until then.\n"
    "\n"
    "options:\n";

constexpr uint64_t kDefaultSamplerateHz = 1'000'000;
// Edges are placed to the ns, so finer sampling only repeats samples.
constexpr uint64_t kMaxSamplerateHz = 1'000'000'000;
// The whole capture is held in memory until written, about 2.5 kB per
// random frame.
constexpr uint64_t kMaxRandomFrames = 1'000'000;
// A chunk is rendered whole in memory before it is compressed.
constexpr uint64_t kMaxChunkBytes = uint64_t{1} << 30;
// The same word means standard input in a script's place and standard output in the output's
// place, hence two constants.
constexpr const char* kStdinName = "-";
constexpr const char* kStdoutName = "-";
// This and the next name go to the script parser where there is no file path to give it.
constexpr const char* kStdinDisplayName = "<stdin>";
constexpr const char* kRandomOnlyName = "<random>";
// The wire, column and probe name in the files written.
constexpr const char* kSignalName = "lin";

// One table serves both the parser and the help text. The first bool says that the flag takes a
// value, the second that it may be repeated. The rows "o" and "h" have no help of their own; "o"
// is stored under its own name, so parseRequest has to look for both spellings.
const std::vector<FlagSpec> kFlags = {
    {"output", true, false, "FILE",
     "the capture to write, in the format its extension names: .vcd (1 ns timescale), .csv "
     "(time_ns) or .sr (sigrok); '-' writes standard output",
     "o"},
    {"o", true},
    {"unitsize", true, false, "N",
     "binary: bytes a sample, 1 to 8 (the fewest that hold a bit for every bus)"},
    {"realtime", false, false, nullptr,
     "binary: paces the samples at the sample rate, as a running bus sends them"},
    {"repeat", false, false, nullptr,
     "binary: plays the script (and the random frames) over and over, without end"},
    {"output-format", true, false, "vcd|csv|sr|binary",
     "the format to write whatever the output's name; needed with -o -"},
    {"bus-script", true, true, "CHANNEL=SCRIPT",
     "one bus of a multi-bus capture: the frame script SCRIPT ('-' for standard input) on the "
     "wire, column or probe CHANNEL; repeat for each bus, in place of SCRIPT"},
    {"baud", true, false, "N",
     "the rate until the script's first 'baud' line, 100 to 1000000 (19200)"},
    {"samplerate", true, false, "HZ",
     "samples per second of a sigrok session, such as 2MHz, up to 1 GHz (1 MHz); VCD and CSV "
     "files keep every edge to the ns instead"},
    {"chunk-bytes", true, false, "N",
     "samples in each logic chunk of a sigrok session, 1 to 1073741824 (4194304); small chunks "
     "put chunk borders inside bytes and fields"},
    {"random", true, false, "N",
     "N random frames after the script, 0 to 1000000: identifiers 0x00 to 0x3B, 1 to 8 data "
     "bytes, default "
     "checksum models; with --ldf, the LDF's unconditional frames with random signals"},
    {"seed", true, false, "N", "the seed of the random frames, 0 to 2^64 - 1 (1)"},
    {"ldf", true, false, "FILE",
     "the cluster's LDF: frames that name no checksum model take the one their LDF frame has"},
    {"composite-config", true, false, "NAME", "the composite configuration to apply to the LDF"},
    {"help", false, false, nullptr, "this text", "h"},
    {"h", false},
};

// One bus of a multi-bus capture.
struct BusScript {
  // Not empty and different from the other buses' channels; parseBuses refuses anything else.
  std::string channel;
  std::string scriptPath;
};

// What the command line asks for, as parseRequest has checked it. useLdf later adds the LDF's
// random frame shapes to `render`; after that the request is only read.
struct SynthRequest {
  // --output-format binary: a raw sample stream, bit k for bus k.
  bool binary = false;
  unsigned unitsize = 0;  // 0: the fewest bytes that hold every bus
  // Set only together with `binary`, as is `repeat`.
  bool realtime = false;
  bool repeat = false;
  std::string scriptPath;        // empty: random frames only
  std::vector<BusScript> buses;  // --bus-script, in order; empty for one bus
  std::string outputPath;
  std::string ldfPath;  // empty: no LDF
  std::string compositeConfig;
  // Chooses the writer in writeFile; a raw stream does not consult it.
  capture::CaptureFormat format = capture::CaptureFormat::Vcd;
  // Matters for sigrok sessions and raw streams only, since VCD and CSV keep the edges themselves.
  uint64_t samplerateHz = kDefaultSamplerateHz;
  capture::SigrokWriteOptions sigrok;
  // Shared by the buses: renderBuses copies it for each one and changes the seed in the copy.
  synth::RenderOptions render;
};

// Decimal, or hexadecimal after 0x.
bool parseWhole(const std::string& text, uint64_t* value) {
  return text::parseDecimalOrHex(text, value) == text::IntegerParse::Ok;
}

bool parseRate(const std::string& text, double* value) {
  // from_chars stops at the first character it cannot use, so the end is compared too: "9600x"
  // would otherwise pass as 9600. It also accepts "inf" and "nan", and a NaN would slip through
  // the caller's range test, where both comparisons are false; isfinite stops it here.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() &&
         std::isfinite(*value);
}

// The --bus-script values: CHANNEL=SCRIPT, each channel named once, standard
// input feeding one bus at most.
bool parseBuses(const std::vector<std::string>& values, std::vector<BusScript>* buses,
                std::string* error) {
  for (const std::string& value : values) {
    // The first '=' splits the value, so a path may contain more of them: "A=x=y.txt" is channel A
    // with the script x=y.txt.
    const size_t equals = value.find('=');
    if (equals == std::string::npos || equals + 1 == value.size()) {
      *error = "--bus-script '" + value + "': give CHANNEL=SCRIPT";
      return false;
    }
    if (equals == 0) {
      *error = "--bus-script '" + value + "': the channel name is empty";
      return false;
    }
    BusScript bus{value.substr(0, equals), value.substr(equals + 1)};
    for (const BusScript& other : *buses) {
      if (other.channel == bus.channel) {
        *error = "--bus-script: the channel '" + bus.channel + "' is named twice";
        return false;
      }
      // The first bus would read standard input to its end and leave nothing for the second.
      if (other.scriptPath == kStdinName && bus.scriptPath == kStdinName) {
        *error = "--bus-script: standard input can feed one bus only";
        return false;
      }
    }
    buses->push_back(std::move(bus));
  }
  return true;
}

// Checks the whole command line before any input is opened. On false, `error` holds the message
// and `request` may be half filled, so it must not be used.
bool parseRequest(const std::vector<std::string>& args, SynthRequest* request, std::string* error) {
  ParsedArguments parsed;
  if (!parseArguments(args, kFlags, &parsed, error)) return false;
  if (parsed.positional.size() > 1) {
    *error =
        "one script at most, not '" + parsed.positional[0] + "' and '" + parsed.positional[1] + "'";
    return false;
  }
  if (parsed.has("o") && parsed.has("output")) {
    *error = "give -o or --output, not both";
    return false;
  }
  const std::optional<std::string> output =
      parsed.has("o") ? parsed.value("o") : parsed.value("output");
  if (!output || output->empty()) {
    *error = "no output file: give -o OUT.vcd, OUT.csv or OUT.sr";
    return false;
  }
  request->outputPath = *output;
  // --output-format names the format whatever the output is called.
  const std::optional<std::string> named = parsed.value("output-format");
  // An absent flag compares unequal, so this is false without --output-format.
  request->binary = named == "binary";
  request->realtime = parsed.has("realtime");
  request->repeat = parsed.has("repeat");
  if (!request->binary) {
    // Only writeRawStream acts on these flags, so with another format they are refused instead of
    // being silently ignored.
    for (const char* flag : {"unitsize", "realtime", "repeat"}) {
      if (parsed.has(flag)) {
        *error =
            std::string("--") + flag + " goes with a raw sample stream: --output-format binary";
        return false;
      }
    }
  }
  if (auto unitsize = parsed.value("unitsize")) {
    uint64_t n = 0;
    if (!parseWhole(*unitsize, &n) || n < 1 || n > 8) {
      *error = "--unitsize takes the bytes a sample, 1 to 8, not '" + *unitsize + "'";
      return false;
    }
    request->unitsize = static_cast<unsigned>(n);
  }
  // A named format is looked up as if it were an extension: "csv" becomes ".csv". "binary" borrows
  // ".sr" only to get past the tests below. Without a name, the output path decides.
  const std::optional<capture::CaptureFormat> format =
      capture::formatFromExtension(request->binary ? ".sr"
                                   : named         ? "." + *named
                                                   : request->outputPath);
  if (named && !format) {
    *error = "--output-format is vcd, csv, sr or binary, not '" + *named + "'";
    return false;
  }
  // Must come before the next test, or '-' would get the message about an unknown extension.
  if (!named && request->outputPath == kStdoutName) {
    *error = "-o - writes standard output: give its format with --output-format vcd|csv|sr|binary";
    return false;
  }
  if (!format) {
    *error = "cannot tell the format of '" + request->outputPath +
             "': use .vcd, .csv or .sr, or give --output-format";
    return false;
  }
  request->format = *format;

  if (const auto baud = parsed.value("baud")) {
    double rate = 0;
    if (!parseRate(*baud, &rate) || rate < synth::kMinBaud || rate > synth::kMaxBaud) {
      *error = "--baud " + *baud + ": give a rate from 100 to 1000000";
      return false;
    }
    request->render.baud = rate;
  }
  if (const auto samplerate = parsed.value("samplerate")) {
    uint64_t hz = 0;
    if (!capture::parseSamplerate(*samplerate, &hz) || hz > kMaxSamplerateHz) {
      *error = "--samplerate " + *samplerate + ": give up to 1 GHz, such as 1MHz or 500000";
      return false;
    }
    request->samplerateHz = hz;
  }
  if (const auto chunk = parsed.value("chunk-bytes")) {
    uint64_t bytes = 0;
    // Zero is refused along with sizes above the limit; both bounds themselves are allowed.
    if (!parseWhole(*chunk, &bytes) || bytes == 0 || bytes > kMaxChunkBytes) {
      *error =
          "--chunk-bytes " + *chunk + ": give a size from 1 to " + std::to_string(kMaxChunkBytes);
      return false;
    }
    request->sigrok.chunkBytes = bytes;
  }
  if (const auto random = parsed.value("random")) {
    uint64_t count = 0;
    if (!parseWhole(*random, &count) || count > kMaxRandomFrames) {
      *error =
          "--random " + *random + ": give a count from 0 to " + std::to_string(kMaxRandomFrames);
      return false;
    }
    request->render.randomFrames = static_cast<size_t>(count);
  }
  if (const auto seed = parsed.value("seed")) {
    // Parsed straight into the request, as the full 64-bit range is allowed, 0 included.
    if (!parseWhole(*seed, &request->render.seed)) {
      *error = "--seed " + *seed + ": give a whole number below 2^64";
      return false;
    }
  }

  // An absent flag and an empty value both end up as "" here, so the test below asks has() as
  // well: --ldf "" is an error, not a run without an LDF.
  request->ldfPath = parsed.value("ldf").value_or("");
  request->compositeConfig = parsed.value("composite-config").value_or("");
  if (parsed.has("ldf") && request->ldfPath.empty()) {
    *error = "--ldf needs a file";
    return false;
  }
  if (parsed.has("composite-config") && request->ldfPath.empty()) {
    *error = "--composite-config applies to an LDF: give --ldf FILE";
    return false;
  }

  if (parsed.has("bus-script")) {
    if (!parsed.positional.empty()) {
      *error = "give SCRIPT or --bus-script, not both";
      return false;
    }
    if (!parseBuses(parsed.flags.at("bus-script"), &request->buses, error)) return false;
  } else if (!parsed.positional.empty()) {
    // Stays empty when no script is named, which readScript takes as a script without frames.
    request->scriptPath = parsed.positional[0];
  } else if (!parsed.has("random")) {
    *error = "no script: name one, '-' for standard input, or give --random N";
    return false;
  }
  // The files the command will read, so that an output naming one of them is refused before it
  // could overwrite its own input.
  std::vector<std::string> inputs = {request->scriptPath, request->ldfPath};
  for (const BusScript& bus : request->buses)
    inputs.push_back(bus.scriptPath);
  return checkOutputIsNoInput(request->outputPath, inputs, error);
}

// Takes the text from one of three places: nothing for an empty path, `in` for '-', else the file.
// The checksum rule is applied while parsing, so it has to be final before this call. `name` is
// what the parser is told the script is called.
bool readScript(const std::string& path, std::istream& in, const synth::ChecksumRule& checksumRule,
                synth::FrameScript* script, std::string* error) {
  std::string text;
  std::string name = path;
  if (path.empty()) {
    name = kRandomOnlyName;
  } else if (path == kStdinName) {
    name = kStdinDisplayName;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  } else {
    // A directory opens as a stream too, and would read as an empty script.
    std::error_code ignored;
    std::ifstream file(path, std::ios::binary);
    if (!file || std::filesystem::is_directory(path, ignored)) {
      *error = "cannot read the script '" + path + "'";
      return false;
    }
    std::ostringstream all;
    all << file.rdbuf();
    if (file.bad()) {
      *error = "cannot read the script '" + path + "'";
      return false;
    }
    text = all.str();
  }
  return synth::parseFrameScript(text, name, script, error, checksumRule);
}

// Writes several named lines side by side. The sample rate and the chunk size reach only the
// sigrok writer.
bool writeFile(const SynthRequest& request, const std::string& path,
               const std::vector<capture::NamedLine>& buses, std::string* error) {
  switch (request.format) {
    case capture::CaptureFormat::Vcd:
      return capture::writeVcdLines(path, buses, error);
    case capture::CaptureFormat::Csv:
      return capture::writeCsvLines(path, buses, error);
    case capture::CaptureFormat::Sigrok:
      return capture::writeSigrokLines(path, buses, request.samplerateHz, request.sigrok.chunkBytes,
                                       error);
  }
  return false;
}

// The same for a single bus, whose line is called kSignalName. writeOutput reaches one overload or
// the other through the type of its Lines argument.
bool writeFile(const SynthRequest& request, const std::string& path,
               const std::vector<host::Transition>& transitions, std::string* error) {
  switch (request.format) {
    case capture::CaptureFormat::Vcd:
      return capture::writeVcd(path, transitions, kSignalName, error);
    case capture::CaptureFormat::Csv:
      return capture::writeCsv(path, transitions, kSignalName, error);
    case capture::CaptureFormat::Sigrok:
      return capture::writeSigrok(path, transitions, request.samplerateHz, request.sigrok, error);
  }
  return false;
}

// The writers write files (a sigrok session is a zip archive, which needs
// one), so standard output gets a temporary file's bytes.
template <class Lines>
bool writeOutput(const SynthRequest& request, const Lines& transitions, std::ostream& out,
                 std::string* error) {
  if (request.outputPath != kStdoutName) {
    // Under a temporary name until complete, as every command's output.
    OutputFile file;
    // Each step runs only if the one before it succeeded, so a failed write never reaches commit
    // and does not take the output's name.
    return file.open(request.outputPath, error) &&
           writeFile(request, file.writePath(), transitions, error) && file.commit(error);
  }
  // A std::string and not a literal, because mkstemp overwrites the XXXXXX in place with the name
  // it chose.
  std::string path = (std::filesystem::temp_directory_path() / "lindec-synth-XXXXXX").string();
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    *error =
        "cannot create a temporary file for standard output: " + std::string(std::strerror(errno));
    return false;
  }
  // Only the name is needed, as the writers open the file by path. The file already exists by now,
  // so the name stays taken.
  close(fd);
  bool written = writeFile(request, path, transitions, error);
  if (written) {
    std::ifstream file(path, std::ios::binary);
    out << file.rdbuf();
    // Flushed before the stream is tested, since a full disk or a closed pipe may show only when
    // the buffered bytes go out.
    out.flush();
    written = static_cast<bool>(out);
    if (!written) *error = "cannot write standard output";
  }
  // Runs after a failed write or copy too, so the temporary file does not stay behind.
  std::remove(path.c_str());
  return written;
}

// The lines as a raw sample stream: to standard output, or to the file
// directly (an endless stream never ends to take its name).
bool writeRawStream(const SynthRequest& request, const std::vector<capture::NamedLine>& lines,
                    std::ostream& out, std::string* error) {
  capture::RawWriteOptions options;
  options.samplerateHz = request.samplerateHz;
  // Without --unitsize the bus count is rounded up to whole bytes: 8 buses give (8 + 7) / 8 = 1
  // byte and 9 give 2.
  options.unitsize =
      request.unitsize != 0 ? request.unitsize : static_cast<unsigned>((lines.size() + 7) / 8);
  options.repeat = request.repeat;
  options.realtime = request.realtime;
  options.stop = interrupted;
  // One byte holds 8 buses, so --unitsize 1 with 9 buses ends here. This comes before the output
  // is opened, so a refused request creates no file.
  if (request.unitsize != 0 && lines.size() > 8 * request.unitsize) {
    *error = "--unitsize " + std::to_string(request.unitsize) + " holds " +
             std::to_string(8 * request.unitsize) + " buses, not " + std::to_string(lines.size());
    return false;
  }
  std::FILE* file = stdout;
  OutputFile output;
  if (request.outputPath != kStdoutName) {
    if (!output.open(request.outputPath, error)) return false;
    file = output.file();
  } else {
    // The samples go through C's stdout and not through `out`, so whatever `out` still buffers has
    // to leave first to keep the order.
    out.flush();
  }
  // A reader that goes away ends an endless stream, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Set up before the first sample is written, so that Ctrl-C ends the writer through options.stop
  // and the commit below still runs.
  catchInterrupts();
  bool written = capture::writeRawSamples(file, lines, options, error);
  // An endless stream into a file ends with Ctrl-C: what it wrote is whole
  // samples, so it takes the file's name too.
  if (output.isOpen()) written = written && output.commit(error);
  return written;
}

// Loads the request's LDF on `host` and takes from it the rule for the
// script's checksum models and the shapes of the random frames. Returns
// ExitOk, or the exit code with the message on `err`; the LDF's log goes
// there too.
int useLdf(host::Host& host, SynthRequest* request, synth::ChecksumRule* checksumRule,
           std::ostream& err) {
  // The file and the composite configuration are checked before loading, so that plain mistakes on
  // the command line get ExitUsage. Once loading starts, a missing instance or a failed load gives
  // ExitLayerFailed, while a configuration that does not fit is still a usage error.
  std::string error;
  if (!ldfReadable(request->ldfPath, &error)) {
    err << "lindec: " << error << "\n";
    return ExitUsage;
  }
  if (!checkCompositeConfig(request->ldfPath, request->compositeConfig, &error)) {
    err << "lindec synth: " << error << "\n" << kUsage;
    return ExitUsage;
  }
  const LdfLoad load = loadLdfFile(host, request->ldfPath, request->compositeConfig);
  if (load.result == LdfLoadResult::DoesNotFit) {
    err << "lindec synth: " << load.error << "\n" << kUsage;
    return ExitUsage;
  }
  if (load.result == LdfLoadResult::NoInstance) {
    err << "lindec: " << load.error << "\n";
    return ExitLayerFailed;
  }
  // Printed before the test for failure, so that the loader's own messages come out ahead of the
  // final error.
  for (const std::string& line : host.log())
    err << text::escapeForMessage(line) << "\n";
  if (load.result == LdfLoadResult::Failed) {
    err << "lindec: cannot load LDF '" << request->ldfPath << "'\n";
    return ExitLayerFailed;
  }
  // The rule keeps this pointer after the function returns and `load` is gone. It therefore relies
  // on `host`, which the caller must keep alive until the last script has been parsed.
  const LdfDatabase* database = load.database();
  *checksumRule = [database](uint8_t id) { return ldfChecksumModel(*database, id); };
  request->render.randomShapes = ldfRandomFrameShapes(*database);
  // Asked only when random frames are wanted; a script alone can do with an LDF that offers no
  // shapes.
  if (request->render.randomFrames > 0 && request->render.randomShapes.empty()) {
    err << "lindec: --random: the LDF '" << request->ldfPath
        << "' has no unconditional frames to draw from\n";
    return ExitUsage;
  }
  return ExitOk;
}

// Each bus's script rendered alone, bus k's random frames from seed + k.
bool renderBuses(const SynthRequest& request, std::istream& in,
                 const synth::ChecksumRule& checksumRule, std::vector<capture::NamedLine>* lines,
                 std::string* error) {
  // Lines are added in the order of the flags, which is what makes bus k bit k in the output. The
  // first failure ends the loop, and its message gets the channel's name in front.
  for (size_t k = 0; k < request.buses.size(); ++k) {
    const BusScript& bus = request.buses[k];
    synth::RenderOptions render = request.render;
    // With --seed 5 the buses draw from 5, 6 and 7, so each can be repeated alone with its own
    // seed. The sum is unsigned and wraps: after 2^64 - 1 comes 0.
    render.seed += k;
    synth::FrameScript script;
    synth::RenderedScript rendered;
    if (!readScript(bus.scriptPath, in, checksumRule, &script, error) ||
        !synth::renderScript(script, render, &rendered, error)) {
      *error = "bus '" + bus.channel + "': " + *error;
      return false;
    }
    lines->push_back({bus.channel, std::move(rendered.transitions)});
  }
  return true;
}

}  // namespace

int runSynth(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err) {
  // Looked for before parsing, so help works without an output and beside wrong flags. It matches
  // any word, even one meant as a value: "-o -h" prints the help.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      out << kUsage << kHelp << describeFlags(kFlags);
      return ExitOk;
    }
  }
  SynthRequest request;
  std::string error;
  if (!parseRequest(args, &request, &error)) {
    err << "lindec synth: " << error << "\n" << kUsage;
    return ExitUsage;
  }

  // The database lives in the host's memory.
  host::Host host;
  // The rule when no LDF is given; useLdf replaces it with the LDF's own.
  synth::ChecksumRule checksumRule = synth::defaultChecksumModel;
  if (!request.ldfPath.empty()) {
    const int code = useLdf(host, &request, &checksumRule, err);
    if (code != ExitOk) return code;
  }
  if (!request.buses.empty()) {
    std::vector<capture::NamedLine> lines;
    // Writing starts only after every bus has been rendered, so an error in the last script leaves
    // no output behind.
    if (!renderBuses(request, in, checksumRule, &lines, &error) ||
        !(request.binary ? writeRawStream(request, lines, out, &error)
                         : writeOutput(request, lines, out, &error))) {
      err << "lindec: " << error << "\n";
      return ExitUsage;
    }
    return ExitOk;
  }
  synth::FrameScript script;
  synth::RenderedScript rendered;
  if (!readScript(request.scriptPath, in, checksumRule, &script, &error) ||
      !synth::renderScript(script, request.render, &rendered, &error)) {
    err << "lindec: " << error << "\n";
    return ExitUsage;
  }
  // A raw stream always takes a list of lines, so the single bus goes in as a list of one and
  // becomes bit 0. Only the chosen branch is evaluated, so the transitions are moved away only
  // when the other one does not need them.
  const bool written =
      request.binary
          ? writeRawStream(request, {{kSignalName, std::move(rendered.transitions)}}, out, &error)
          : writeOutput(request, rendered.transitions, out, &error);
  if (!written) {
    err << "lindec: " << error << "\n";
    return ExitUsage;
  }
  return ExitOk;
}

// Binds the command to the process's standard streams; the form above lets a caller pass others.
int runSynth(const std::vector<std::string>& args) {
  return runSynth(args, std::cin, std::cout, std::cerr);
}

}  // namespace lindec::cli
