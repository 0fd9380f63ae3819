/*
 * Judges an LDF by the log its load leaves. Lines are sorted into errors and warnings by the words
 * they contain, and the tally feeds either a one-line warning or, before a decode, a refusal. The
 * refusal check loads the file into a local host, which is gone on return.
 */
#include "cli/ldf_complaints.h"

#include <cstdio>

#include "cli/composite_configs.h"
#include "cli/exit_codes.h"
#include "decoder_access/ldf_load.h"
#include "host/host.h"
#include "text/escaped.h"

namespace lindec::cli {

namespace {

// Matches the capitals anywhere in the line, so a lower-case "error" is not counted.
bool isError(const std::string& line) {
  return line.find("ERROR") != std::string::npos;
}

}  // namespace

LdfComplaints countLdfComplaints(const std::vector<std::string>& log) {
  LdfComplaints complaints;
  for (const std::string& line : log) {
    complaints.errors += isError(line);
    // A line with both words counts once, as an error: "ERROR after WARNING" adds 1 to errors and
    // 0 to warnings.
    complaints.warnings += !isError(line) && line.find("WARNING") != std::string::npos;
  }
  return complaints;
}

std::string countOf(unsigned n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string ldfErrorSummary(const std::vector<std::string>& log) {
  const LdfComplaints complaints = countLdfComplaints(log);
  if (complaints.errors == 0) return {};
  return "the LDF has " + countOf(complaints.errors, "error") + " and " +
         countOf(complaints.warnings, "warning") + "; its frames may be incomplete";
}

void noteLdfErrors(const std::vector<std::string>& log) {
  if (const std::string summary = ldfErrorSummary(log); !summary.empty())
    std::fprintf(stderr, "lindec: warning: %s\n", summary.c_str());
}

int checkLdfContent(const PluginOptions& options, const std::string& shownAs,
                    const std::string& prefix) {
  const std::string path = optionValue(options, kLdfDescriptor);
  if (path.empty()) return -1;
  const std::string name = shownAs.empty() ? path : shownAs;
  std::string error;
  // Runs before the load, so a configuration that does not fit returns without one.
  if (!checkCompositeConfig(path, optionValue(options, kCompositeDescriptor), &error, name)) {
    std::fprintf(stderr, "lindec: %s%s\n", prefix.c_str(), error.c_str());
    return ExitUsage;
  }
  host::Host host;
  const LdfLoad load = loadLdfFile(host, path, optionValue(options, kCompositeDescriptor));
  const LdfDatabase* database = load.database();
  const unsigned errors = countLdfComplaints(host.log()).errors;
  // Refusal needs a completed load, no frame and at least one error: 2 errors with 1 frame give
  // -1, as does a clean log with no frame.
  if (load.result != LdfLoadResult::Loaded || database == nullptr || size(&database->frames) > 0 ||
      errors == 0) {
    return -1;
  }
  for (const std::string& line : host.log())
    std::fprintf(stderr, "%s%s\n", prefix.empty() ? "" : ("lindec: " + prefix).c_str(),
                 text::escapeForMessage(line).c_str());
  std::fprintf(stderr,
               "lindec: %s'%s' is not an LDF: its load reported %s and it defines no frame\n",
               prefix.c_str(), name.c_str(), countOf(errors, "error").c_str());
  return ExitLayerFailed;
}

}  // namespace lindec::cli
