// The exit codes of every lindec command.
#pragma once

namespace lindec::cli {

enum ExitCode : int {
  ExitOk = 0,
  ExitLdfComplaints = 1,  // lindec ldf --strict: the LDF loaded with errors or warnings
  ExitUsage = 2,          // bad command line, or an input that cannot be read or parsed
  ExitLayerFailed = 3,    // the plug-in failed: an instance refused, a layer answered -1 or -2
  ExitInterrupted = 130,
};

}  // namespace lindec::cli
