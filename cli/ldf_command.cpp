/*
 * Serves two jobs behind one command: loading an LDF to print its messages or database, and
 * writing an LDF from a capture. runLdf scans the words first and hands over to runInfer at
 * --infer; otherwise it parses the options, checks the composite configuration, loads the file,
 * prints to stdout in the chosen format, and then counts complaints on stderr and picks the exit
 * code. runInfer splits off the output option, passes the other words to the decode side, settles
 * each output path and only then writes, with writeInferredLdf reloading what went to a file.
 */
#include "cli/ldf_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "cli/arguments.h"
#include "cli/composite_configs.h"
#include "cli/database_json.h"
#include "cli/decode_command.h"
#include "cli/decode_request.h"
#include "cli/exit_codes.h"
#include "cli/ldf_complaints.h"
#include "cli/output_file.h"
#include "cli/output_guard.h"
#include "decoder_access/ldf_load.h"
#include "host/host.h"
#include "infer/ldf_writer.h"
#include "text/escaped.h"

namespace lindec::cli {

namespace {

constexpr const char* kLdfUsage =
    "usage: lindec ldf FILE [--composite-config NAME] [--format text|json|gcc] [--strict]\n"
    "       lindec ldf --infer CAPTURE -o OUT.ldf [decode options]\n";
// Printed straight after kLdfUsage and followed by the flag table, hence the blank line at its
// start and "options:" at its end.
constexpr const char* kLdfAbout =
    "\n"
    "Loads a LIN description file as a decode loads it and prints the parser's messages, then a\n"
    "count of errors and warnings on stderr. With --infer, writes an LDF of the cluster a capture\n"
    "shows instead: one frame per identifier, one signal per data byte.\n"
    "\n"
    "options:\n";

// A plain load parses by this table and --help prints it. An --infer run leaves runLdf before the
// parse, so "infer" is here for the help text, while "output" and "o" are here so that a plain
// load knows them and can answer that they go with --infer.
const std::vector<FlagSpec> kLdfFlags = {
    {"composite-config", true, false, "NAME", "the composite configuration to apply"},
    {"format", true, false, "text|json|gcc",
     "the parser's own lines, the database as JSON, or file:line:column: messages for editors "
     "(text)"},
    {"strict", false, false, nullptr, "exits with 1 when the LDF has any error or warning"},
    {"infer", false, false, nullptr,
     "infers the cluster from the capture given instead of an LDF; decode's options pick its "
     "channel and timing"},
    {"output", true, false, "FILE", "with --infer: the LDF to write ('-': standard output)", "o"},
    {"o", true},
    {"help", false, false, nullptr, "this text"},
};

int ldfUsageError(const std::string& message) {
  std::fprintf(stderr, "lindec ldf: %s\n%s", message.c_str(), kLdfUsage);
  return ExitUsage;
}

// The severity word and the text after it, when `text` starts with one.
bool severityOf(std::string_view text, std::string* severity, std::string* message) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  // "ERROR: no such node" gives severity "error" and message "no such node"; colons and blanks
  // after the word are dropped in any mix.
  for (auto [word, name] : {std::pair{"ERROR", "error"}, std::pair{"WARNING", "warning"}}) {
    if (!text.starts_with(word)) continue;
    text.remove_prefix(std::string_view(word).size());
    while (!text.empty() && (text.front() == ':' || text.front() == ' '))
      text.remove_prefix(1);
    *severity = name;
    *message = text;
    return true;
  }
  // Both outputs are untouched on this path, so gccLine can try again with the same strings.
  return false;
}

// "(file.ldf,  12.05) ERROR: text" as "file.ldf:12:5: error: text"; a
// message without a place names the file alone. Other lines are none.
std::string gccLine(const std::string& line, const std::string& file) {
  std::string severity, message;
  const size_t close = line.find(") ");
  if (line.starts_with("(") && close != std::string::npos) {
    // The last comma before the closing parenthesis, so a comma in the file name stays part of the
    // name: "(a,b.ldf,  12.05) ..." gives "a,b.ldf".
    const size_t comma = line.rfind(',', close);
    unsigned row = 0, column = 0;
    // The leading blank in the format skips any padding before the row, and %u reads "05" as 5. If
    // one of these tests fails, the line still gets its chance in the search below.
    if (comma != std::string::npos &&
        std::sscanf(line.c_str() + comma + 1, " %u.%u)", &row, &column) == 2 &&
        severityOf(std::string_view(line).substr(close + 1), &severity, &message)) {
      return line.substr(1, comma - 1) + ":" + std::to_string(row) + ":" + std::to_string(column) +
             ": " + severity + ": " + message;
    }
  }
  // Without a usable place, the text before the severity word is dropped: "x ERROR: y" becomes
  // "FILE: error: y".
  for (const char* word : {"ERROR", "WARNING"}) {
    const size_t at = line.find(word);
    if (at != std::string::npos &&
        severityOf(std::string_view(line).substr(at), &severity, &message)) {
      return file + ": " + severity + ": " + message;
    }
  }
  // Empty tells runLdf to print nothing for this line.
  return {};
}

// Writes an inferred cluster as an LDF to `path` (or stdout for "-") and
// loads it again: what this writes must load without a complaint.
int writeInferredLdf(const infer::InferredCluster& cluster, const std::string& capturePath,
                     const std::string& path) {
  const std::string text = infer::writeLdf(cluster, capturePath);
  // Standard output leaves no file to load again, so the check below is for named files. The
  // closing notes go to stderr either way, which keeps stdout to the LDF alone.
  if (path == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else {
    OutputFile file;
    std::string error;
    // The steps stop at the first that fails. A short write puts nothing in `error`, so the
    // message then falls back to naming the path.
    if (!file.open(path, &error) ||
        std::fwrite(text.data(), 1, text.size(), file.file()) != text.size() ||
        !file.commit(&error)) {
      std::fprintf(stderr, "lindec: %s\n",
                   error.empty() ? ("cannot write '" + path + "'").c_str() : error.c_str());
      return ExitUsage;
    }
    host::Host host;
    const LdfLoad load = loadLdfFile(host, path, "");
    const LdfComplaints complaints = countLdfComplaints(host.log());
    // Warnings count as much as errors here. The written file stays in place although the command
    // ends with ExitLayerFailed.
    if (load.result != LdfLoadResult::Loaded || complaints.errors + complaints.warnings > 0) {
      for (const std::string& line : host.log())
        std::fprintf(stderr, "%s\n", text::escapeForMessage(line).c_str());
      std::fprintf(stderr, "lindec: the LDF written to '%s' does not load cleanly\n", path.c_str());
      return ExitLayerFailed;
    }
  }
  std::fprintf(stderr, "lindec: inferred %s from %u header(s)%s%s\n",
               countOf(static_cast<unsigned>(cluster.frames.size()), "identifier").c_str(),
               cluster.headers, path == "-" ? "" : "; wrote ", path == "-" ? "" : path.c_str());
  // A notice only: the exit code stays ExitOk.
  if (const std::string unanswered = infer::unknownUnansweredIds(cluster); !unanswered.empty()) {
    std::fprintf(stderr,
                 "lindec: never answered, so of unknown length and checksum model (a comment "
                 "says so): %s\n",
                 unanswered.c_str());
  }
  return ExitOk;
}

// Writes the cluster of a capture as an LDF, and loads it again: what this
// writes must load without a complaint.
int runInfer(const std::vector<std::string>& args) {
  // usageError takes just a message, so the command's name and usage are handed over before its
  // first call.
  setDecodeCommand("ldf --infer", kLdfUsage);
  std::vector<std::string> decodeArgs;
  std::optional<std::string> output;
  // Takes out --infer and the output option; every other word, known or not, goes on in its order
  // for the decode side to judge.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--infer") continue;
    if (word == "-o" || word == "--output") {
      if (i + 1 == args.size()) return usageError("option '" + word + "' needs a value");
      if (output) return usageError("option '" + word + "' is given more than once");
      // The next word is the value whatever it looks like, which lets "-o -" through. Stepping i
      // past it keeps it out of decodeArgs.
      output = args[++i];
    } else if (word.rfind("--output=", 0) == 0) {
      if (output) return usageError("option '--output' is given more than once");
      // 9 is the length of "--output=". An empty rest is caught after the loop.
      output = word.substr(9);
    } else {
      decodeArgs.push_back(word);
    }
  }
  if (!output || output->empty()) return usageError("--infer needs -o OUT.ldf (or -o -)");
  std::vector<InferredBus> buses;
  std::string capturePath;
  if (int code = inferClustersOfCapture(decodeArgs, &buses, &capturePath); code != ExitOk) {
    return code;
  }
  // A single bus that has a name counts as several too, so its output also needs a folder or
  // {bus}.
  const bool several = buses.size() > 1 || !buses[0].name.empty();
  // Several buses: -o names a folder (NAME.ldf in it each) or a pattern
  // with {bus}.
  std::error_code ignored;
  // A trailing '/' means a folder even if none exists yet. The error_code overload answers false
  // for a path that cannot be examined instead of throwing.
  const bool folder =
      several && (output->back() == '/' || std::filesystem::is_directory(*output, ignored));
  // One plain file name would have each bus overwrite the one before. "-" has no {bus} either, so
  // it is refused for named buses.
  if (several && !folder && output->find("{bus}") == std::string::npos) {
    return usageError(
        "with --bus, -o names a folder or a pattern with {bus}, such as "
        "'cluster-{bus}.ldf', not '" +
        *output + "'");
  }
  std::vector<std::string> paths;
  for (const InferredBus& bus : buses) {
    std::string path = *output;
    if (folder) {
      path = (std::filesystem::path(*output) / (bus.name + ".ldf")).string();
    } else if (several) {
      // 5 is the length of "{bus}", which the check above has found in the pattern:
      // "cluster-{bus}.ldf" with bus "A" gives "cluster-A.ldf".
      path.replace(path.find("{bus}"), 5, bus.name);
    }
    // Every name is checked before the first file is written.
    std::string error;
    if (!checkOutputIsNoInput(path, {capturePath}, &error)) return usageError(error);
    paths.push_back(std::move(path));
  }
  for (size_t k = 0; k < buses.size(); ++k) {
    // Stops at the first failure; files written for earlier buses remain.
    if (int code = writeInferredLdf(buses[k].cluster, capturePath, paths[k]); code != ExitOk)
      return code;
  }
  return ExitOk;
}

}  // namespace

int runLdf(const std::vector<std::string>& args) {
  // Runs before the parse, so help appears even beside a bad option. The first of the two words
  // decides: --help after --infer is left to runInfer, which passes it on with the decode options.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::printf("%s%s%s\ndecode options that --infer takes:\n%s", kLdfUsage, kLdfAbout,
                  describeFlags(kLdfFlags).c_str(), optionsHelp(kInferCommand).c_str());
      return ExitOk;
    }
    if (arg == "--infer") return runInfer(args);
  }
  ParsedArguments parsed;
  std::string error;
  if (!parseArguments(args, kLdfFlags, &parsed, &error)) return ldfUsageError(error);
  if (parsed.has("o") || parsed.has("output")) return ldfUsageError("-o goes with --infer");
  if (parsed.positional.size() != 1) {
    return ldfUsageError(parsed.positional.empty() ? "no LDF given" : "more than one LDF given");
  }
  std::string format = parsed.value("format").value_or("text");
  if (format != "text" && format != "json" && format != "gcc") {
    return ldfUsageError("--format is text, json or gcc, not '" + format + "'");
  }
  const std::string& path = parsed.positional[0];
  if (!checkCompositeConfig(path, parsed.value("composite-config").value_or(""), &error)) {
    return ldfUsageError(error);
  }

  // The load runs through the decoder's own code on our host.
  host::Host host;
  const LdfLoad load = loadLdfFile(host, path, parsed.value("composite-config").value_or(""));
  if (load.result == LdfLoadResult::NoInstance) {
    std::fprintf(stderr, "lindec: %s\n", load.error.c_str());
    return ExitLayerFailed;
  }
  // Ends with the usage code 2, where a missing instance above ends with 3.
  if (load.result == LdfLoadResult::DoesNotFit) return ldfUsageError(load.error);

  if (format == "json") {
    // A load without a database still prints JSON, with an empty database beside the status and
    // the parser's messages.
    static const LdfDatabase kNoDatabase{};
    const LdfDatabase& database = load.database() ? *load.database() : kNoDatabase;
    std::printf("%s\n", databaseJson(database, load.status, host.log()).c_str());
  } else if (format == "gcc") {
    for (const std::string& line : host.log()) {
      if (std::string message = gccLine(line, path); !message.empty())
        std::printf("%s\n", text::escapeForMessage(message).c_str());
    }
  } else {
    for (const std::string& line : host.log())
      std::printf("%s\n", text::escapeForMessage(line).c_str());
  }
  // Pushes the buffered messages out before the count goes to stderr, so the count comes last when
  // both streams share a terminal.
  std::fflush(stdout);
  const LdfComplaints complaints = countLdfComplaints(host.log());
  std::fprintf(stderr, "%s, %s\n", countOf(complaints.errors, "error").c_str(),
               countOf(complaints.warnings, "warning").c_str());
  // Tested only after the printing, so a failed load still shows its messages.
  if (load.result != LdfLoadResult::Loaded) return ExitLayerFailed;
  // A file with errors and no frame is no LDF: a decode refuses it too.
  if (complaints.errors > 0 && load.database() != nullptr && size(&load.database()->frames) == 0) {
    std::fprintf(stderr, "lindec: '%s' is not an LDF: it defines no frame\n", path.c_str());
    return ExitLayerFailed;
  }
  // Comes last, so a failed load or a file without frames keeps its code 3 under --strict. One
  // warning and no errors gives 1 with --strict and 0 without it.
  if (parsed.has("strict") && complaints.errors + complaints.warnings > 0) return ExitLdfComplaints;
  return ExitOk;
}

}  // namespace lindec::cli
