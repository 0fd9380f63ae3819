/*
 * Turns the words of a decoding command into a DecodeRequest, and words that do not fit into one
 * message. A single flag table serves several commands: flagsOf cuts it down to one command and
 * turns the other commands' flags into refusals that name their takers. parseRequest parses with
 * that list, then checks values and combinations from top to bottom and stops at the first
 * problem. The order matters, because later checks read fields that earlier steps filled. The
 * command name and usage set by setDecodeCommand are shared state that usageError reads when it
 * prints.
 */
#include "cli/decode_request.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <sstream>
#include <string_view>

#include "capture/numbers.h"
#include "cli/exit_codes.h"
#include "cli/output_guard.h"
#include "cli/terminal.h"
#include "lin/frame_ids.h"
#include "text/integers.h"

namespace lindec::cli {

namespace {

// More threads than this only add start-up cost, on any machine in use.
constexpr uint64_t kMaxThreads = 1024;
// 2^32 is the 4294967296 that the help text of --window quotes as a literal, so the two have to
// change together; the same holds for kMaxThreads and the help of --threads.
constexpr uint64_t kMaxWindowFrames = uint64_t{1} << 32;
// Every flag of the commands that decode, with the commands that take it:
// a flag another of them takes is refused by name, and --help lists only a
// command's own.
const std::vector<FlagSpec> kFlags = {
    {"ldf", true, false, "FILE|auto",
     "the cluster's LDF; 'auto' infers one from the capture (as lindec ldf --infer writes it)",
     nullptr, kLdfUsers},
    {"ldf", true, false, nullptr, nullptr, nullptr, kInferCommand,
     "--ldf has no place when the cluster is being inferred"},
    {"composite-config", true, false, "NAME", "the LDF's composite configuration to apply", nullptr,
     kLdfUsers},
    {"jitter-sync-field-div", true, false, "N",
     "a sync field's later periods may differ from its first by period / N, N from 1 to 1000000 "
     "(default: from the sample resolution, at most 200)"},
    {"max-spike-time", true, false, "NS",
     "level changes that last less than NS nanoseconds, 0 to 10000000, are spikes, not bits "
     "(12800)"},
    {"glitch-filter", true, false, "DURATION|auto|off",
     "removes pulses shorter than DURATION (2us, 8000ns, 0.5bit) from the line before the "
     "decode; auto: a quarter bit at the fastest rate the sync fields show (off)"},
    {"hide-noenc", false, false, nullptr, "leaves out signals the LDF gives no encoding", nullptr,
     kLdfUsers},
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
     "text: one line per frame (the default), or every record of the layers --layers names",
     nullptr, kDecodeCommand},
    {"layers", true, false, "1,2,3", "the layers --view records prints (all; implies that view)",
     nullptr, kDecodeCommand},
    {"errors-only", false, false, nullptr,
     "text: only frames with an error, and bytes without a header", nullptr, kDecodeCommand},
    {"id", true, false, "ID,...", "text: only frames of these identifiers, such as 0x10,0x2A",
     nullptr, kDecodeCommand},
    {"bus", true, true, "CHANNEL[:LDF]|all",
     "decodes this channel as one bus of several, with its own LDF (a file or auto); 'all' takes "
     "every channel with a break and sync field; repeatable",
     nullptr, kDecodeCommand | kStatsCommand | kInferCommand | kMonitorCommand},
    {"only-bus", true, false, "NAME,...", "text: only the frames of these buses", nullptr,
     kDecodeCommand},
    {"quiet", false, false, nullptr, "no notes, and no LDF messages when it loaded cleanly",
     nullptr, kStreamWriters},
    {"format", true, false, "text|jsonl|pcapng|signals-csv|signals-jsonl",
     "text for people, JSON Lines for tools, pcapng for Wireshark, or one row per signal value "
     "(text)",
     nullptr, kDecodeCommand},
    {"format", true, false, "text|json", "text for people, or one JSON object (text)", nullptr,
     kStatsCommand},
    {"output", true, false, "FILE", "write the output to FILE rather than standard output", "o",
     kStreamWriters},
    {"o", true, false, nullptr, nullptr, nullptr, kStreamWriters},
    {"color", true, false, "auto|always|never", "terminal colours in the text (auto)", nullptr,
     kStreamWriters},
    {"plugin", true, false, "PATH", "the decoder plug-in to load (the liblindec.so beside lindec)"},
    {"progress", true, false, "auto|always|never",
     "a progress line on stderr for long captures (auto: on a terminal)"},
    {"threads", true, false, "N",
     "threads that read a sigrok session and format the records, 1 to 1024 (one per hardware "
     "thread); 1 reads and writes on one thread; the output is the same whatever N"},
    {"window", true, false, "FRAMES",
     "frames per window of the stream: each window is decoded on its own, several at once, and "
     "the output is the same at any size; 0 decodes the capture in one pass, at most 4294967296 "
     "(512)",
     nullptr, kStreamWriters},
    {"follow", false, false, nullptr,
     "a live input (a pipe, or a file that grows): each frame is written as soon as it is "
     "complete, until the input ends or Ctrl-C; raw sample streams and VCD",
     nullptr, kStreamWriters | kMonitorCommand},
    {"interval", true, false, "SECONDS",
     "stats --follow: a JSON line of the running figures every SECONDS of stream time (1)", nullptr,
     kStatsCommand},
    {"phase-times", false, false, nullptr,
     "the wall time of each phase (read, decode, write) on stderr, for benchmarks", nullptr,
     kStreamWriters},
    {"timing", false, false, nullptr,
     "jsonl: each layer-2 record with a header carries its \"timing\" (as lindec stats measures "
     "it)",
     nullptr, kDecodeCommand},
    {"help", false, false, nullptr, "this text", nullptr, kStreamWriters},
};

// The command this run serves and its usage, for its messages.
const char* gCommand = "decode";
// Both pointers are replaced together by setDecodeCommand; until then messages speak for decode.
const char* gUsage = kUsage;

// Splits at commas and collects into a set, so "2,1,2" gives layers 1 and 2. A trailing comma is
// harmless, since getline yields no word after it, but "1,,2" yields an empty word and is refused.
bool parseLayers(const std::string& text, std::set<uint32_t>* layers, std::string* error) {
  std::stringstream words(text);
  std::string word;
  while (std::getline(words, word, ',')) {
    // The whole word is compared, not its first character, so "12" or " 1" is refused instead of
    // being read as layer 1.
    if (word != "1" && word != "2" && word != "3") {
      *error = "--layers takes a comma-separated list of 1, 2 and 3, not '" + text + "'";
      return false;
    }
    // The word is known to be one of three single digits here, so its first character alone gives
    // the number: '3' - '0' is 3.
    layers->insert(static_cast<uint32_t>(word[0] - '0'));
  }
  // Reached with an empty text, where the loop body does not run at all.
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
    // The range is tested on the 64-bit value, before the narrowing below: 0x110 would otherwise
    // become 0x10 in a uint8_t and select the wrong frame.
    if (text::parseDecimalOrHex(word, &value) != text::IntegerParse::Ok ||
        value > lin::kMaxFrameId) {
      *error = "--id takes frame identifiers 0x00 to 0x3F separated by commas, not '" + word + "'";
      return false;
    }
    ids->insert(static_cast<uint8_t>(value));
  }
  // An empty list would leave the filter without identifiers, as if --id had not been given, so it
  // is an error instead.
  if (ids->empty()) {
    *error = "--id names no identifier";
    return false;
  }
  return true;
}

// --follow and --interval, after --window and the input's options.
bool parseFollow(const ParsedArguments& parsed, DecodeRequest* request, std::string* error) {
  // Set before --interval is examined, because that option is refused unless both stats and follow
  // are on.
  request->follow = parsed.has("follow");
  if (auto interval = parsed.value("interval")) {
    if (!request->stats || !request->follow) {
      *error = "--interval sets how often stats --follow writes its running figures";
      return false;
    }
    // The product is 10^15, computed in int64_t from the first factor on, which leaves ample room
    // below the type's limit of about 9.2 * 10^18.
    constexpr int64_t kMaxIntervalNs = int64_t{1000000000} * 1000000;  // 10^6 s
    // Shifting the decimal point nine places reads seconds as whole nanoseconds without going
    // through floating point: "0.5" becomes 500000000. Zero is refused too, since an interval has
    // to advance.
    if (!capture::parseDecimalShifted(*interval, 9, &request->intervalNs) ||
        request->intervalNs <= 0 || request->intervalNs > kMaxIntervalNs) {
      *error =
          "--interval takes a positive number of seconds (at most 1000000, to the "
          "nanosecond), not '" +
          *interval + "'";
      return false;
    }
  }
  // What follows are combinations that only a live input rules out; without --follow they stay
  // allowed.
  if (!request->follow) return true;
  // Refuses only a zero the user typed, hence the test of the flag as well as of the value.
  // request->window must already hold the parsed number.
  if (parsed.has("window") && request->window == 0) {
    *error = "--follow decodes in windows as the input comes; --window 0 reads it all first";
    return false;
  }
  if (parsed.has("bus")) {
    *error = "--follow decodes one bus (--channel); --bus is not live yet";
    return false;
  }
  if (parsed.value("ldf").value_or("") == "auto") {
    *error = "--ldf auto infers the cluster from the whole capture, which --follow does not have";
    return false;
  }
  if (parsed.has("end-time")) {
    *error = "--end-time ends a CSV list of changes; --follow reads raw sample streams and VCD";
    return false;
  }
  return true;
}

// --input-format, --samplerate, --unitsize and --end-time.
bool parseInputChoice(const ParsedArguments& parsed, DecodeRequest* request, std::string* error) {
  // A reference, so that the assignments below land in the request itself. The path is copied from
  // request->capturePath, which the caller has to fill first.
  CaptureInput& input = request->input;
  input.path = request->capturePath;
  const std::string inputFormat = parsed.value("input-format").value_or("auto");
  if (!oneOf(inputFormat, {"auto", "binary"})) {
    *error = "--input-format is auto or binary, not '" + inputFormat + "'";
    return false;
  }
  input.rawStream = inputFormat == "binary";
  // Refused instead of ignored, so a user who forgot --input-format binary learns that the rate
  // given would have had no effect.
  if (!input.rawStream && (parsed.has("samplerate") || parsed.has("unitsize"))) {
    *error = "--samplerate and --unitsize describe a raw sample stream (--input-format binary)";
    return false;
  }
  if (auto rate = parsed.value("samplerate");
      rate && !parseSamplerateOption(*rate, &input.samplerateHz)) {
    *error = "--samplerate takes a rate such as 2MHz, 500k or 200000, not '" + *rate + "'";
    return false;
  }
  // A rate of zero stands for none given, so this test has to follow the parsing of --samplerate.
  if (input.rawStream && input.samplerateHz == 0) {
    *error = "a raw sample stream (--input-format binary) needs --samplerate HZ";
    return false;
  }
  if (auto unitsize = parsed.value("unitsize")) {
    uint64_t n = 0;
    // The upper bound of 8 keeps a sample within a 64-bit word; checking it before the cast also
    // means that a huge number cannot wrap into the valid range.
    if (text::parseInteger(*unitsize, &n) != text::IntegerParse::Ok || n < 1 || n > 8) {
      *error = "--unitsize takes the bytes per sample, 1 to 8, not '" + *unitsize + "'";
      return false;
    }
    input.unitsize = static_cast<unsigned>(n);
  }
  if (auto end = parsed.value("end-time")) {
    // Uses the same shift as --interval, so "1.5" becomes 1500000000 ns, but zero is accepted here
    // and only a negative time is refused.
    if (!capture::parseDecimalShifted(*end, 9, &request->endTimeNs) || request->endTimeNs < 0) {
      *error = "--end-time takes seconds from the capture's start, not '" + *end + "'";
      return false;
    }
  }
  return true;
}

}  // namespace

// Keeps the two pointers without copying the text, so both strings must outlive every later
// usageError; string literals do.
void setDecodeCommand(const char* command, const char* usage) {
  gCommand = command;
  gUsage = usage;
}

// While a MessageCapture is active, the message goes to it with the usage exit code and nothing is
// printed here; otherwise it is printed under the current command's name with its usage. Either
// way the result is the exit code to return.
int usageError(const std::string& message) {
  if (MessageCapture* capture = MessageCapture::active())
    return capture->take(exitCodeOf(Outcome::Usage), message, true);
  return printUsageError(gCommand, message, gUsage);
}

// Walks the table in order, copying the entries whose mask includes `command` and adding one
// refusal for each name it does not take. `command` must be a single bit, because its lowest set
// bit picks the name in the refusal. For stats, --view comes out as "--view is a decode option;
// lindec stats does not take it".
std::vector<FlagSpec> flagsOf(DecodingCommand command) {
  // In bit order.
  static constexpr const char* kNames[] = {"decode", "stats", "report", "ldf --infer", "monitor"};
  std::vector<FlagSpec> flags;
  for (const FlagSpec& flag : kFlags) {
    // An entry that already carries a refusal text, such as the ldf one for kInferCommand, is
    // copied like the others and keeps its own wording.
    if ((flag.commands & command) != 0) {
      flags.push_back(flag);
      continue;
    }
    // A spelling the command takes in another sense (stats' --format) wins;
    // else it is refused once, naming every command that takes it.
    unsigned takenBy = 0;
    // A name may have several entries, as format has one for decode and one for stats, so the
    // masks of all of them are joined before anything is refused.
    for (const FlagSpec& other : kFlags)
      if (std::string_view(other.name) == flag.name) takenBy |= other.commands;
    bool known = false;
    // The list built so far includes earlier refusals. For report, the first format entry adds a
    // refusal that names decode and stats, and the second finds it here and is skipped.
    for (const FlagSpec& other : flags)
      known = known || std::string_view(other.name) == flag.name;
    if ((takenBy & command) != 0 || known) continue;
    std::vector<std::string> takers;
    // Bit k of the mask belongs to kNames[k], so a new command needs its name at the position of
    // its bit.
    for (unsigned bit = 0; bit < std::size(kNames); ++bit)
      if ((takenBy & (1u << bit)) != 0) takers.push_back(kNames[bit]);
    std::string list;
    // Joins with commas and a final "and": two names give "decode and stats", three give "decode,
    // stats and report".
    for (size_t k = 0; k < takers.size(); ++k)
      list += (k == 0 ? "" : k + 1 == takers.size() ? " and " : ", ") + takers[k];
    // Works on a copy so that the shared table keeps its entry unrefused for the commands that do
    // take the flag. One-letter names get a single dash in the message.
    FlagSpec refused = flag;
    refused.refusal = std::string(std::string_view(flag.name).size() == 1 ? "-" : "--") +
                      flag.name + " is " + (takers.size() == 1 ? "a " : "an option of ") + list +
                      (takers.size() == 1 ? " option" : "") + "; lindec " +
                      kNames[std::countr_zero(static_cast<unsigned>(command))] +
                      " does not take it";
    flags.push_back(std::move(refused));
  }
  return flags;
}

const std::vector<FlagSpec>& decodeFlags() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<FlagSpec> flags = flagsOf(kDecodeCommand);
  return flags;
}

// Reads request->command and request->stats without setting them, so the caller has to fill both
// first. On false, *error holds the reason and *request may be partly filled. extraFlags and
// parsedOut may be null.
bool parseRequest(const std::vector<std::string>& args, DecodeRequest* request, std::string* error,
                  const std::vector<FlagSpec>* extraFlags, ParsedArguments* parsedOut) {
  ParsedArguments parsed;
  std::vector<FlagSpec> flags = flagsOf(request->command);
  if (extraFlags != nullptr) {
    // The command's own spelling of a refused flag (the report's -o) wins.
    std::erase_if(flags, [&](const FlagSpec& flag) {
      return std::any_of(extraFlags->begin(), extraFlags->end(), [&](const FlagSpec& extra) {
        return std::string_view(extra.name) == flag.name;
      });
    });
    // Appended after entries of the same name were erased, so the parser sees one definition of
    // each such flag, the caller's.
    flags.insert(flags.end(), extraFlags->begin(), extraFlags->end());
  }
  if (!parseArguments(args, flags, &parsed, error)) return false;
  // Copied before the checks below, so the caller has the parsed words even when one of those
  // checks fails.
  if (parsedOut != nullptr) *parsedOut = parsed;
  if (parsed.positional.size() != 1) {
    *error = parsed.positional.empty() ? "no capture file given" : "more than one capture given";
    return false;
  }
  request->capturePath = parsed.positional[0];
  request->pluginPath = parsed.value("plugin").value_or(defaultPluginPath());
  request->channel = parsed.value("channel").value_or("");
  std::string format = parsed.value("format").value_or("text");
  // Stats has its own pair of formats, recorded in statsJson; request->format is left as it came
  // in.
  if (request->stats) {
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
  // Settled before --timing is checked, which depends on it.
  request->jsonl = !request->stats && request->format == OutputFormat::Jsonl;
  request->timing = parsed.has("timing");
  if (request->timing && !request->jsonl) {
    *error = "--timing adds to the records of --format jsonl";
    return false;
  }
  // The two spellings are separate entries in the table, so the parser accepts both at once and
  // the clash has to be caught here.
  if (parsed.has("o") && parsed.has("output")) {
    *error = "-o and --output name the same file; give one";
    return false;
  }
  request->outputPath = parsed.value(parsed.has("o") ? "o" : "output").value_or("");
  if (request->outputPath == "-") request->outputPath.clear();  // "-o -" is standard output
  // Must come after capturePath is set, since it copies the path into the input.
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
    // Zero is refused here, unlike for --window below, where it has a meaning of its own. Without
    // the flag, request->threads keeps its value.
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
  if (!parseFollow(parsed, request, error)) return false;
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
  // Only an explicit --view frames gets here with --layers, since --layers alone has already made
  // the view "records".
  if (view == "frames" && parsed.has("layers")) {
    *error = "--layers chooses what --view records prints; the frame view shows frames";
    return false;
  }
  request->recordsView = view == "records";
  // Holds every --bus given, in the parser's order. at() throws on a missing key, which is why
  // has() is asked first.
  if (parsed.has("bus")) request->buses = parsed.flags.at("bus");
  if (auto only = parsed.value("only-bus")) {
    std::stringstream names(*only);
    std::string name;
    // Empty names are skipped, so "A,,B" picks A and B, while "," alone leaves the set empty and
    // is refused below.
    while (std::getline(names, name, ','))
      if (!name.empty()) request->onlyBuses.insert(name);
    if (request->onlyBuses.empty()) {
      *error = "--only-bus names no bus";
      return false;
    }
  }
  // With several buses, the channel and the LDF belong to each --bus entry, so the one-bus flags
  // would be ambiguous. Without --bus, --only-bus has nothing to pick from.
  if (!request->buses.empty()) {
    if (parsed.has("channel")) {
      *error =
          "--bus names each bus's channel; --channel is the one-bus form: give one or the other";
      return false;
    }
    if (parsed.has("ldf")) {
      *error = "with --bus each bus has its own LDF: --bus CHANNEL:LDF (or CHANNEL:auto)";
      return false;
    }
  } else if (!request->onlyBuses.empty()) {
    *error = "--only-bus picks among the buses --bus names";
    return false;
  }
  if (!request->onlyBuses.empty() && format != "text") {
    *error = "--only-bus chooses lines of the text; --format " + format + " keeps every bus";
    return false;
  }
  request->filter.errorsOnly = parsed.has("errors-only");
  if (auto ids = parsed.value("id"); ids && !parseIds(*ids, &request->filter.ids, error)) {
    return false;
  }
  // Needs both parts of the filter in place, so it follows the parsing of --id. For example, --id
  // 0x10 with --format pcapng is refused, because that output keeps every record.
  if (request->format != OutputFormat::Text && request->filter.active()) {
    *error = std::string("--errors-only and --id choose lines of the text; ") +
             (request->jsonl ? std::string("JSON Lines keeps") : "--format " + format + " keeps") +
             " every record";
    return false;
  }
  if (auto glitch = parsed.value("glitch-filter");
      glitch && !noise::parseGlitchRequest(*glitch, &request->glitch, error)) {
    return false;
  }
  request->quiet = parsed.has("quiet");
  request->invert = parsed.has("invert");
  // An absent --ldf is an empty optional, which compares unequal to "auto", so no separate test is
  // needed.
  request->inferLdf = parsed.value("ldf") == "auto";
  if (request->inferLdf && parsed.has("composite-config")) {
    *error =
        "--composite-config picks a configuration of an LDF file; the LDF --ldf auto infers "
        "has none";
    return false;
  }

  // Comes after inferLdf is settled, which it takes as an argument, and before the output check,
  // because inputsOf looks for the LDF's path in the options filled here.
  if (!parsePluginOptions(parsed, request->inferLdf, &request->options, error)) return false;
  // A command whose output is its own flag (the report's -o) checks it
  // with inputsOf once parsed.
  return checkOutputIsNoInput(request->outputPath, inputsOf(*request), error);
}

// Lists the paths that the output must not overwrite: the capture, each LDF among the plug-in
// options and each LDF attached to a bus.
std::vector<std::string> inputsOf(const DecodeRequest& request) {
  std::vector<std::string> inputs = {request.capturePath};
  for (const auto& [descriptor, value] : request.options)
    if (descriptor == kLdfDescriptor) inputs.push_back(value);
  // Splits at the first colon, so "D2:dir/a.ldf" adds "dir/a.ldf" and further colons stay in the
  // path. A bus without a colon names no file and adds nothing.
  for (const std::string& bus : request.buses)
    if (size_t colon = bus.find(':'); colon != std::string::npos)
      inputs.push_back(bus.substr(colon + 1));
  return inputs;
}

// A stop function in the request replaces the check for an interrupt instead of adding to it; once
// set, its answer alone counts.
bool stopRequested(const DecodeRequest& request) {
  return request.stop ? request.stop() : interrupted();
}

// The last entry wins when the LDF descriptor occurs more than once: a.ldf followed by b.ldf gives
// b.ldf. Without one, the result is empty.
std::string ldfOption(const DecodeRequest& request) {
  std::string ldf;
  for (const auto& [descriptor, value] : request.options) {
    if (descriptor == kLdfDescriptor) ldf = value;
  }
  return ldf;
}

}  // namespace lindec::cli
