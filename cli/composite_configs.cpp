#include "cli/composite_configs.h"

#include <filesystem>
#include <system_error>

#include "decoder_access/ldf_words.h"

namespace lindec::cli {

using Kind = access::LdfWord::Kind;

// composite {
//   configuration <name> { <composite node> { <logical node>, ... } ; ... }
//   ...
// }
bool compositeConfigurations(const std::string& path, std::vector<std::string>* names,
                             std::string* error) {
  std::vector<access::LdfWord> words;
  if (!access::readLdfWords(path, &words, error)) return false;
  auto is = [&](size_t at, Kind kind, const char* text = nullptr) {
    return at < words.size() && words[at].kind == kind &&
           (text == nullptr || words[at].text == text);
  };
  for (size_t at = 0; at + 1 < words.size(); ++at) {
    if (!is(at, Kind::Word, "composite") || !is(at + 1, Kind::LeftBrace)) continue;
    // Depth 1 is the section's own level, where configurations open.
    int depth = 1;
    for (at += 2; at < words.size() && depth > 0; ++at) {
      if (depth == 1 && is(at, Kind::Word, "configuration") && is(at + 1, Kind::Word) &&
          is(at + 2, Kind::LeftBrace)) {
        names->push_back(words[at + 1].text);
      }
      depth += is(at, Kind::LeftBrace) ? 1 : is(at, Kind::RightBrace) ? -1 : 0;
    }
  }
  return true;
}

bool checkCompositeConfig(const std::string& ldfPath, const std::string& config, std::string* error,
                          const std::string& shownAs) {
  std::vector<std::string> names;
  std::string unread;
  // A stream (a pipe) can be read only once: the load is all it gets, and
  // the plug-in warns of a configuration it does not find.
  std::error_code ignored;
  if (config.empty() || ldfPath.empty() || !std::filesystem::is_regular_file(ldfPath, ignored) ||
      !compositeConfigurations(ldfPath, &names, &unread)) {
    return true;
  }
  for (const std::string& name : names)
    if (name == config) return true;
  std::string list;
  for (const std::string& name : names)
    list += (list.empty() ? "'" : ", '") + name + "'";
  *error = "--composite-config '" + config + "': " + (shownAs.empty() ? ldfPath : shownAs) +
           (names.empty() ? " declares no composite configuration"
                          : " has no such configuration; it has " + list);
  return false;
}

}  // namespace lindec::cli
