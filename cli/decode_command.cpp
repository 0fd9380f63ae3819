#include "cli/decode_command.h"

#include <cstdio>
#include <set>
#include <sstream>

#include "cli/arguments.h"
#include "cli/decode_session.h"
#include "cli/record_output.h"
#include "cli/stats_output.h"
#include "cli/terminal.h"

namespace lindec::cli {

namespace {

constexpr const char* kUsage =
    "usage: lindec decode CAPTURE [--ldf FILE] [--composite-config NAME]\n"
    "              [--jitter-sync-field-div N] [--max-spike-time NS] [--hide-noenc]\n"
    "              [--option 'DESCRIPTOR=VALUE']... [--channel NAME|INDEX] [--layers 1,2,3]\n"
    "              [--format text|jsonl] [--color auto|always|never] [--plugin PATH]\n"
    "              [--progress auto|always|never] [--timing]\n";
constexpr const char* kStatsUsage =
    "usage: lindec stats CAPTURE [--ldf FILE] [decode options] [--format text|json]\n";

struct OutputRequest {
  bool stats = false;         // `lindec stats`: the bus analysis in place of the records
  bool json = false;          // stats: one JSON object
  bool timing = false;        // decode --timing: layer-2 records carry their timing
  std::set<uint32_t> layers;  // empty: every layer registered
  bool jsonl = false;
  std::string colour = "auto";
};

int usageError(const OutputRequest& output, const std::string& message) {
  std::fprintf(stderr, "lindec %s: %s\n%s", output.stats ? "stats" : "decode", message.c_str(),
               output.stats ? kStatsUsage : kUsage);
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

bool parseOutput(const ParsedArguments& parsed, OutputRequest* output, std::string* error) {
  std::string format = parsed.value("format").value_or("text");
  if (output->stats) {
    if (format != "text" && format != "json") {
      *error = "--format is text or json, not '" + format + "'";
      return false;
    }
    if (parsed.has("timing") || parsed.has("layers")) {
      *error = std::string("--") + (parsed.has("timing") ? "timing" : "layers") +
               " is a decode option; stats measures every frame";
      return false;
    }
    output->json = format == "json";
  } else if (format != "text" && format != "jsonl") {
    *error = "--format is text or jsonl, not '" + format + "'";
    return false;
  }
  output->jsonl = format == "jsonl";
  output->timing = parsed.has("timing");
  if (output->timing && !output->jsonl) {
    *error = "--timing adds to the records of --format jsonl";
    return false;
  }
  output->colour = parsed.value("color").value_or("auto");
  if (output->colour != "auto" && output->colour != "always" && output->colour != "never") {
    *error = "--color is auto, always or never, not '" + output->colour + "'";
    return false;
  }
  if (auto layers = parsed.value("layers");
      layers && !parseLayers(*layers, &output->layers, error)) {
    return false;
  }
  return true;
}

int runDecodeCommand(const std::vector<std::string>& args, bool stats) {
  OutputRequest output;
  output.stats = stats;
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(stats ? kStatsUsage : kUsage, stdout);
      return ExitOk;
    }
  }
  std::vector<FlagSpec> flags = decodeOptionFlags();
  flags.insert(flags.end(),
               {{"layers", true}, {"format", true}, {"color", true}, {"timing", false}});
  ParsedArguments parsed;
  DecodeSession session;
  std::string error;
  if (!parseArguments(args, flags, &parsed, &error) ||
      !parseDecodeRequest(parsed, &session.request, &error) ||
      !parseOutput(parsed, &output, &error)) {
    return usageError(output, error);
  }
  // The analysis reads layers 1 and 2 only.
  if (stats) session.highestLayer = 2;
  if (int code = runDecodeSession(stats ? "stats" : "decode", stats ? kStatsUsage : kUsage,
                                  output.jsonl, &session);
      code >= 0) {
    return code;
  }
  host::Host& host = session.host;

  OutputChoice choice;
  choice.layers = output.layers;
  if (choice.layers.empty()) {
    for (const auto& decoder : host.decoders())
      choice.layers.insert(decoder.layer);
  }
  choice.instance = session.instanceOf(3);
  choice.colour = !output.jsonl &&
                  (output.colour == "always" || (output.colour == "auto" && isTerminal(stdout)));
  // Nothing has gone to stdout yet, so its buffer may still be chosen.
  static char outputBuffer[1 << 20];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  const StatsSource statsSource = statsSourceOf(session);
  std::vector<std::string> timing;
  if (output.timing) {
    timing = timingByRecord(statsSource);
    choice.layer2Timing = &timing;
  }
  if (output.stats) {
    for (const std::string& line : host.log())
      std::fprintf(stderr, "%s\n", line.c_str());
    if (session.passed) writeStats(stdout, statsSource, output.json);
  } else if (output.jsonl) {
    writeJsonLines(stdout, host,
                   reportOptions(host.options(), session.fromResolution, session.capture.channel),
                   session.results, choice);
  } else {
    for (const std::string& line : host.log())
      std::fprintf(stderr, "%s\n", line.c_str());
    writeText(stdout, host, session.results, choice);
  }
  std::fflush(stdout);
  return finishDecodeSession(session);
}

}  // namespace

int runDecode(const std::vector<std::string>& args) {
  return runDecodeCommand(args, false);
}

int runStats(const std::vector<std::string>& args) {
  return runDecodeCommand(args, true);
}

}  // namespace lindec::cli
