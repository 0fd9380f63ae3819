#include "cli/ldf_command.h"

#include <cstdio>
#include <cstring>

#include "cli/arguments.h"
#include "cli/database_json.h"
#include "cli/exit_codes.h"
#include "host/host.h"
#include "lindec/proto_host.h"
#include "plugin/lin_decoder.h"
#include "plugin/load_ldf.h"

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

// Copies `value` into a plug-in text field, refusing what does not fit.
bool fitInto(char* field, size_t size, const std::string& value) {
  if (value.size() >= size || value.find('\0') != std::string::npos) return false;
  std::memcpy(field, value.c_str(), value.size() + 1);
  return true;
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
  auto* decoder = static_cast<LinDecoder*>(host.arena().allocate(sizeof(LinDecoder)));
  if (decoder == nullptr || !initDecoder(decoder, host.proto())) {
    std::fprintf(stderr, "lindec: out of memory\n");
    return ExitLayerFailed;
  }
  if (!fitInto(decoder->ldf, sizeof decoder->ldf, parsed.positional[0])) {
    return usageError("the LDF path does not fit " + std::to_string(sizeof decoder->ldf - 1) +
                      " bytes");
  }
  if (!fitInto(decoder->compositeConfig, sizeof decoder->compositeConfig,
               parsed.value("composite-config").value_or(""))) {
    return usageError("--composite-config does not fit " +
                      std::to_string(sizeof decoder->compositeConfig - 1) + " bytes");
  }
  ReaderStatus status = ReaderStatus::Ok;
  bool loaded = loadLdf(decoder, &status);

  if (format == "json") {
    static const LdfDatabase kNoDatabase{};
    const LdfDatabase& database = decoder->database ? *decoder->database : kNoDatabase;
    std::printf("%s\n", databaseJson(database, status, host.log()).c_str());
  } else {
    for (const std::string& line : host.log())
      std::printf("%s\n", line.c_str());
  }
  return loaded ? ExitOk : ExitLayerFailed;
}

}  // namespace lindec::cli
