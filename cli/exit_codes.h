// How a lindec command ends, and the one table that turns that into its
// exit code. Every command says what happened (an Outcome) and asks here
// for the number, so that one kind of failure has one code everywhere.
#pragma once

#include <optional>
#include <string>

namespace lindec::cli {

enum ExitCode : int {
  ExitOk = 0,
  ExitLdfComplaints = 1,  // lindec ldf --strict: the LDF loaded with errors or warnings
  ExitUsage = 2,          // bad command line, an input that cannot be read or parsed, or
                          // an output that cannot be written
  ExitLayerFailed = 3,    // the decode could not run: no decoder instance (the plug-in
                          // refused, or no memory for it), the LDF failed to load or is
                          // no LDF, or a layer answered -1 or -2
  ExitInterrupted = 130,
};

enum class Outcome {
  Ok,
  LdfComplaints,    // ldf --strict: the load reported errors or warnings
  Usage,            // a bad command line
  UnreadableInput,  // a capture, LDF or script that cannot be opened, read or parsed
  WriteFailed,      // the output could not be written (a full disk, /dev/full)
  LdfRefused,       // the LDF failed to load, or reported errors and defines no frame
  PluginFailed,     // the plug-in gave no decoder, or a layer answered -1 or -2
  OutOfMemory,      // the host had no memory for a decoder instance
  Interrupted,      // Ctrl-C
};

// The exit code of an outcome.
constexpr int exitCodeOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Ok:
      return ExitOk;
    case Outcome::LdfComplaints:
      return ExitLdfComplaints;
    case Outcome::Usage:
    case Outcome::UnreadableInput:
    case Outcome::WriteFailed:
      return ExitUsage;
    case Outcome::LdfRefused:
    case Outcome::PluginFailed:
    case Outcome::OutOfMemory:
      return ExitLayerFailed;
    case Outcome::Interrupted:
      return ExitInterrupted;
  }
  return ExitLayerFailed;
}

// What one step of a command came to: the command goes on, or it ends
// with an exit code (its message already said).
class [[nodiscard]] Step {
 public:
  constexpr Step() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): a step ends with a code
  constexpr Step(int exitCode) : code_(exitCode) {}
  static constexpr Step goOn() { return {}; }

  constexpr bool ends() const { return code_.has_value(); }
  constexpr int code() const { return *code_; }

 private:
  std::optional<int> code_;
};

// "lindec COMMAND: MESSAGE" and then the command's usage: the one form of
// a usage error, for every command.
std::string usageErrorText(const std::string& command, const std::string& message,
                           const std::string& usage);
// Prints usageErrorText on stderr; the usage exit code.
int printUsageError(const std::string& command, const std::string& message,
                    const std::string& usage);

}  // namespace lindec::cli
