// Command-line words split into positional arguments and --flags, checked
// against the flags a command knows.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lindec::cli {

struct FlagSpec {
  const char* name;  // without the leading dashes
  bool takesValue;
  bool repeatable = false;
};

struct ParsedArguments {
  std::vector<std::string> positional;
  // Every value of each flag given, in order; a flag without a value has "".
  std::map<std::string, std::vector<std::string>> flags;

  bool has(const std::string& name) const { return flags.count(name) != 0; }
  // The (last) value of a flag, if given.
  std::optional<std::string> value(const std::string& name) const;
};

// Accepts `--name value`, `--name=value` and, for short aliases, `-o value`
// (given as specs whose name is one letter). "--" ends the flags. False with
// a message for an unknown flag, a missing value, a value given to a flag
// that takes none, or a repeated flag that may appear only once.
bool parseArguments(const std::vector<std::string>& words, const std::vector<FlagSpec>& specs,
                    ParsedArguments* out, std::string* error);

}  // namespace lindec::cli
