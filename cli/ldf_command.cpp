#include "cli/ldf_command.h"

#include <cstdio>

#include "cli/arguments.h"
#include "cli/database_json.h"
#include "cli/exit_codes.h"
#include "decoder_access/ldf_load.h"
#include "host/host.h"

namespace lindec::cli {

namespace {

constexpr const char* kUsage =
    "usage: lindec ldf FILE [--composite-config NAME] [--format text|json]\n";

const std::vector<FlagSpec> kFlags = {
    {"composite-config", true}, {"format", true}, {"help", false}};

int usageError(const std::string& message) {
  std::fprintf(stderr, "lindec ldf: %s\n%s", message.c_str(), kUsage);
  return ExitUsage;
}

}  // namespace

int runLdf(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  std::string error;
  if (!parseArguments(args, kFlags, &parsed, &error)) return usageError(error);
  if (parsed.has("help")) {
    std::fputs(kUsage, stdout);
    return ExitOk;
  }
  if (parsed.positional.size() != 1) {
    return usageError(parsed.positional.empty() ? "no LDF given" : "more than one LDF given");
  }
  std::string format = parsed.value("format").value_or("text");
  if (format != "text" && format != "json") {
    return usageError("--format is text or json, not '" + format + "'");
  }

  // The load runs through the decoder's own code on our host.
  host::Host host;
  const LdfLoad load =
      loadLdfFile(host, parsed.positional[0], parsed.value("composite-config").value_or(""));
  if (load.result == LdfLoadResult::NoInstance) {
    std::fprintf(stderr, "lindec: %s\n", load.error.c_str());
    return ExitLayerFailed;
  }
  if (load.result == LdfLoadResult::DoesNotFit) return usageError(load.error);

  if (format == "json") {
    static const LdfDatabase kNoDatabase{};
    const LdfDatabase& database = load.database() ? *load.database() : kNoDatabase;
    std::printf("%s\n", databaseJson(database, load.status, host.log()).c_str());
  } else {
    for (const std::string& line : host.log())
      std::printf("%s\n", line.c_str());
  }
  return load.result == LdfLoadResult::Loaded ? ExitOk : ExitLayerFailed;
}

}  // namespace lindec::cli
