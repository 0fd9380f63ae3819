/*
 * Turns a command's words into positional arguments and flag values in one pass from left to
 * right, checking each flag against the command's table of specs. Parsing stops at the first
 * mistake and leaves a message; for an unknown long flag an edit-distance search looks for a name
 * to suggest. The same kind of table drives the help text, which leaves out refused flags and
 * those without a sentence. Values are filed under the flag's name as typed, less its dashes, so a
 * one-letter spelling and its long form stay separate entries.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace lindec::cli {

std::optional<std::string> ParsedArguments::value(const std::string& name) const {
  auto it = flags.find(name);
  // A flag that takes no value yields "" here, so nullopt tells the caller that the flag was not
  // given.
  if (it == flags.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

bool parseArguments(const std::vector<std::string>& words, const std::vector<FlagSpec>& specs,
                    ParsedArguments* out, std::string* error) {
  *out = {};
  bool flagsEnded = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" is too short to be a flag and is kept as a positional word.
    bool isFlag = !flagsEnded && word.size() > 1 && word[0] == '-';
    if (!isFlag) {
      out->positional.push_back(word);
      continue;
    }
    if (word == "--") {
      flagsEnded = true;
      continue;
    }
    bool longForm = word.rfind("--", 0) == 0;
    std::string name = word.substr(longForm ? 2 : 1);
    std::optional<std::string> inlineValue;
    // A one-dash word is not split: "-o=x" keeps the name "o=x" and is refused as unknown.
    if (size_t equals = name.find('='); longForm && equals != std::string::npos) {
      inlineValue = name.substr(equals + 1);
      name.resize(equals);
    }
    auto spec = std::find_if(specs.begin(), specs.end(), [&](const FlagSpec& s) {
      // One dash needs a one-letter name and two dashes a name of another length: "-o" finds the
      // spec "o", while "--o" and "-out" find none.
      return name == s.name && (longForm != (name.size() == 1));
    });
    if (spec == specs.end()) {
      std::vector<std::string> names;
      for (const FlagSpec& known : specs)
        if (known.refusal.empty() && std::string_view(known.name).size() > 1)
          names.push_back(known.name);
      const std::string near = longForm ? nearestName(name, names) : std::string();
      *error = "unknown option '" + word + "'" +
               (near.empty() ? std::string() : "; did you mean '--" + near + "'?");
      return false;
    }
    if (!spec->refusal.empty()) {
      *error = spec->refusal;
      return false;
    }
    std::string value;
    if (spec->takesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < words.size()) {
        // The next word is taken as it stands, dashes included, so even "--" becomes the value
        // here and does not end the flags.
        value = words[++i];
      } else {
        *error = "option '" + word + "' needs a value";
        return false;
      }
    } else if (inlineValue) {
      *error = "option '--" + name + "' takes no value";
      return false;
    }
    auto& values = out->flags[name];
    if (!values.empty() && !spec->repeatable) {
      *error = "option '" + word + "' is given more than once";
      return false;
    }
    values.push_back(value);
  }
  return true;
}

namespace {

// Edits (insertions, deletions, substitutions, swaps of neighbours) that
// turn `a` into `b`; '_' and '-' count as the same letter.
size_t editDistance(std::string_view a, std::string_view b) {
  auto same = [](char x, char y) {
    auto fold = [](char c) { return c == '_' ? '-' : c; };
    return fold(x) == fold(y);
  };
  // d[i][j] is the distance between the first i letters of `a` and the first j of `b`; row and
  // column 0 are pure deletions and insertions.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i)
    d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j)
    d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      // A swap costs one edit instead of two substitutions: "ouptut" is at distance 1 from
      // "output".
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string nearestName(const std::string& word, const std::vector<std::string>& names) {
  // A third of the word's letters, at least one and at most three, may be
  // wrong: more, and the suggestion is a guess.
  const size_t allowed = std::clamp<size_t>(word.size() / 3, 1, 3);
  std::string best;
  // Starting one above the limit makes the strict comparison below do both jobs: a six-letter word
  // allows 2, so distances 0 to 2 pass, and of equally near names the first stays.
  size_t bestDistance = allowed + 1;
  for (const std::string& name : names) {
    const size_t distance = editDistance(word, name);
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

std::string describeFlags(const std::vector<FlagSpec>& specs) {
  constexpr size_t kTextColumn = 28;
  constexpr size_t kWidth = 100;
  std::string out;
  for (const FlagSpec& spec : specs) {
    if (spec.help == nullptr || !spec.refusal.empty()) continue;
    std::string flag = "  ";
    if (spec.shortAlias != nullptr) flag += std::string("-") + spec.shortAlias + ", ";
    flag += std::string("--") + spec.name;
    if (spec.valueName != nullptr) flag += std::string(" ") + spec.valueName;
    if (spec.repeatable) flag += " ...";
    out += flag;
    size_t column = flag.size();
    // At least two spaces part flag and text: a flag of 26 characters keeps its sentence beside
    // it, one of 27 pushes it to the next line.
    if (column + 2 > kTextColumn) {
      out += '\n';
      column = 0;
    }
    out.append(kTextColumn - column, ' ');
    column = kTextColumn;
    std::string_view text = spec.help;
    while (!text.empty()) {
      size_t space = text.find(' ');
      std::string_view word = text.substr(0, space);
      // The first word on a line is placed without a width check, so a word wider than the 72 text
      // columns overruns rather than being split.
      if (column > kTextColumn && column + 1 + word.size() > kWidth) {
        out += '\n';
        out.append(kTextColumn, ' ');
        column = kTextColumn;
      } else if (column > kTextColumn) {
        out += ' ';
        ++column;
      }
      out += word;
      column += word.size();
      text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    }
    out += '\n';
  }
  return out;
}

}  // namespace lindec::cli
