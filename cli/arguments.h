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
  // For --help: the value's placeholder ("FILE") and one sentence on what
  // the flag does. A flag without a sentence is left out of the help.
  const char* valueName = nullptr;
  const char* help = nullptr;
  // A one-letter flag that is another spelling of this long one.
  const char* shortAlias = nullptr;
  // Which commands of a table several share take the flag: bits the
  // table's owner gives them; every command by default.
  unsigned commands = ~0u;
  // Set for a flag the command knows of but does not take: parsing refuses
  // it with this sentence, and --help leaves it out.
  std::string refusal = {};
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
// a message for an unknown flag (with the nearest one the specs take, when
// one is near), a refused one, a missing value, a value given to a flag
// that takes none, or a repeated flag that may appear only once.
bool parseArguments(const std::vector<std::string>& words, const std::vector<FlagSpec>& specs,
                    ParsedArguments* out, std::string* error);

// Of `names`, the one nearest to `word` when it is near enough to be what
// was meant (a slip of one or two letters, dashes for underscores); else
// empty.
std::string nearestName(const std::string& word, const std::vector<std::string>& names);

// The option list of a --help text: each flag with its sentence, wrapped
// beside the flags' column.
std::string describeFlags(const std::vector<FlagSpec>& specs);

}  // namespace lindec::cli
