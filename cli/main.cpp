// lindec: decodes LIN captures through the plug-in, and synthesises them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/decode_command.h"
#include "cli/exit_codes.h"
#include "cli/ldf_command.h"
#include "cli/monitor_command.h"
#include "cli/report_command.h"
#include "cli/synth_command.h"

namespace {

// One subcommand: the word that selects it, its line in the usage text and the function whose
// result becomes the exit code.
struct Command {
  const char* name;
  const char* description;
  int (*run)(const std::vector<std::string>& args);
};

// Dispatch, the usage listing and the suggestion for a mistyped name all read this table, so a new
// entry reaches all three. The listing keeps this order.
const Command kCommands[] = {
    {"decode", "decode a capture (VCD, CSV or sigrok session) into LIN records",
     lindec::cli::runDecode},
    {"ldf", "load a LIN description file and show its messages or the database it gives",
     lindec::cli::runLdf},
    {"synth", "write a capture of LIN traffic from a frame script", lindec::cli::runSynth},
    {"stats", "timing, statistics, events and schedule tables of a capture's bus traffic",
     lindec::cli::runStats},
    {"report", "write a decode as one self-contained HTML page (waveform, frames, signals)",
     lindec::cli::runReport},
    {"monitor", "a live view of the bus in the terminal, one row per identifier",
     lindec::cli::runMonitor},
};

void printUsage(std::FILE* out) {
  std::fputs("usage: lindec COMMAND [ARGS]\n\ncommands:\n", out);
  for (const Command& command : kCommands) {
    // Names are padded to 8 columns; a longer one would push its description out of line.
    std::fprintf(out, "  %-8s %s\n", command.name, command.description);
  }
  std::fputs("\n'lindec COMMAND --help' describes each; 'lindec --version' names this build.\n",
             out);
}

}  // namespace

int main(int argc, char** argv) {
  // Must precede the use of argv[1]. A missing command prints the usage on stderr as an error,
  // while help that was asked for goes to stdout and succeeds.
  if (argc < 2) {
    printUsage(stderr);
    return lindec::cli::ExitUsage;
  }
  std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    printUsage(stdout);
    return lindec::cli::ExitOk;
  }
  if (name == "--version" || name == "-V") {
    std::printf("lindec %s\n", LINDEC_VERSION);
    return lindec::cli::ExitOk;
  }
  // Drops the program and command names: "lindec ldf a.ldf" passes {"a.ldf"}. With argc 2 the
  // range is empty, and the command gets no arguments.
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const Command& command : kCommands) {
    if (name == command.name) return command.run(args);
  }
  std::vector<std::string> names;
  for (const Command& command : kCommands)
    names.push_back(command.name);
  // An empty result means no suggestion, and the message then ends after the unknown name.
  const std::string near = lindec::cli::nearestName(name, names);
  std::fprintf(stderr, "lindec: unknown command '%s'%s\n", name.c_str(),
               near.empty() ? "" : ("; did you mean '" + near + "'?").c_str());
  printUsage(stderr);
  return lindec::cli::ExitUsage;
}
