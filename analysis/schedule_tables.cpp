/*
 * Turns the flat word list of an LDF into schedule tables, descending from section to table to
 * entry. Sporadic frames are collected in a pass of their own beforehand, so a schedule entry
 * naming one is recognised wherever its section stands in the file. The table pass moves one
 * shared cursor, at_, and each reader hands over to the next through it. Grammar errors become
 * warnings, and an entry joins its table only once its semicolon has been read.
 */
#include "analysis/schedule_tables.h"

#include <charconv>
#include <cmath>
#include <map>

namespace lindec::analysis {

namespace {

using Kind = LdfWord::Kind;

// The commands a schedule slot may hold in place of a frame; each takes its
// arguments in braces.
constexpr std::string_view kCommands[] = {
    "AssignNAD",          "ConditionalChangeNAD", "DataDump",      "SaveConfiguration",
    "AssignFrameIdRange", "FreeFormat",           "AssignFrameId", "UnassignFrameId",
};

bool isCommand(const std::string& word) {
  for (std::string_view command : kCommands) {
    if (word == command) return true;
  }
  return false;
}

// The whole text must be a number, so "10x" fails although from_chars reads its "10". The isfinite
// test is needed because from_chars also accepts "inf" and "nan". On failure *value may already be
// overwritten.
bool parseDelay(const std::string& text, double* value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*value) &&
         *value >= 0;
}

class TableReader {
 public:
  TableReader(const std::vector<LdfWord>& words, const LdfView& ldf,
              std::vector<std::string>* warnings)
      : words_(words), ldf_(ldf), warnings_(warnings) {}

  std::vector<ScheduleTable> read() {
    readSporadicFrames();
    std::vector<ScheduleTable> tables;
    // readSection() stops on the section's closing brace, and the loop's own increment steps over
    // it.
    for (at_ = 0; at_ < words_.size(); ++at_) {
      if (!is(at_, Kind::Word, "Schedule_tables") || !is(at_ + 1, Kind::LeftBrace)) continue;
      at_ += 2;
      readSection(&tables);
    }
    return tables;
  }

 private:
  // "Sporadic_frames { <name> : <frame> [, <frame>]* ; ... }"
  void readSporadicFrames() {
    for (size_t at = 0; at + 1 < words_.size(); ++at) {
      if (!is(at, Kind::Word, "Sporadic_frames") || !is(at + 1, Kind::LeftBrace)) continue;
      at += 2;
      while (is(at, Kind::Word) && is(at + 1, Kind::Colon)) {
        // A name listed twice gets both lists joined. The reference stays valid because map nodes
        // do not move.
        std::vector<std::string>& carried = sporadic_[words_[at].text];
        at += 2;
        while (is(at, Kind::Word)) {
          carried.push_back(words_[at].text);
          const bool more = is(at + 1, Kind::Comma);
          at += more ? 2 : 1;
          if (!more) break;
        }
        // Drops whatever is left of a malformed line. A right brace is not consumed, so the
        // enclosing loop sees the section's end.
        while (at < words_.size() && !is(at, Kind::Semicolon) && !is(at, Kind::RightBrace))
          ++at;
        if (is(at, Kind::Semicolon)) ++at;
      }
    }
  }

  // The bounds check lets callers look ahead with at_ + 1 without testing for the end. An empty
  // `text` accepts any word of the kind.
  bool is(size_t index, Kind kind, std::string_view text = {}) const {
    return index < words_.size() && words_[index].kind == kind &&
           (text.empty() || words_[index].text == text);
  }

  // Past the end, the last word's line is given, so a warning about an unclosed table still points
  // into the file.
  uint32_t lineAt(size_t index) const {
    return index < words_.size() ? words_[index].line : (words_.empty() ? 0 : words_.back().line);
  }

  void warn(const std::string& table, size_t index, const std::string& what) {
    warnings_->push_back("schedule table '" + table + "', line " + std::to_string(lineAt(index)) +
                         ": " + what);
  }

  // Tables until the section's closing brace.
  void readSection(std::vector<ScheduleTable>* tables) {
    while (at_ < words_.size() && !is(at_, Kind::RightBrace)) {
      if (!is(at_, Kind::Word) || !is(at_ + 1, Kind::LeftBrace)) {
        warnings_->push_back("Schedule_tables, line " + std::to_string(lineAt(at_)) +
                             ": a table name and '{' expected, not '" + words_[at_].text + "'");
        skipPast(Kind::RightBrace);
        continue;
      }
      ScheduleTable table{words_[at_].text, {}};
      at_ += 2;
      // readEntry() consumes at least one word whenever it is called here, which is what makes
      // this loop end.
      while (at_ < words_.size() && !is(at_, Kind::RightBrace))
        readEntry(&table);
      if (at_ >= words_.size()) warn(table.name, at_, "the table is not closed");
      ++at_;
      tables->push_back(std::move(table));
    }
  }

  // Steps over words until one of `kind` (at the current nesting), which is
  // consumed too.
  void skipPast(Kind kind) {
    // Counting braces keeps a semicolon inside them from ending the skip. After an unknown frame
    // in "Foo { A } delay 10 ms;" the depth goes to 1 and back to 0, and the skip ends behind the
    // semicolon.
    int depth = 0;
    for (; at_ < words_.size(); ++at_) {
      const Kind here = words_[at_].kind;
      if (depth == 0 && here == kind) {
        ++at_;
        return;
      }
      if (here == Kind::LeftBrace) ++depth;
      if (here == Kind::RightBrace) {
        if (depth == 0) return;  // the table's own end: leave it to the caller
        --depth;
      }
    }
  }

  // "<frame or command> delay <number> ms ;"
  void readEntry(ScheduleTable* table) {
    // Kept for warnings raised after at_ has moved on, so they name the line where the entry
    // began.
    const size_t first = at_;
    ScheduleEntry entry;
    if (!is(at_, Kind::Word)) {
      warn(table->name, at_, "a frame or command expected, not '" + words_[at_].text + "'");
      return skipPast(Kind::Semicolon);
    }
    const std::string& name = words_[at_].text;
    ++at_;
    // Without the brace, a command's name is handled as a frame name.
    if (isCommand(name) && is(at_, Kind::LeftBrace)) {
      // The text is rebuilt with uniform spacing, whatever the file used: "AssignNAD{DoorFL}"
      // becomes "AssignNAD { DoorFL }", and a command without arguments ends in "{}".
      std::string command = name + " {";
      ++at_;
      bool firstArgument = true;
      while (at_ < words_.size() && !is(at_, Kind::RightBrace)) {
        const LdfWord& word = words_[at_];
        if (word.kind == Kind::Comma) {
          command += ",";
        } else if (word.kind == Kind::Word || word.kind == Kind::Number) {
          command += " " + word.text;
          firstArgument = false;
        } else {
          warn(table->name, at_, "'" + word.text + "' in the arguments of " + name);
          return skipPast(Kind::Semicolon);
        }
        ++at_;
      }
      if (at_ >= words_.size()) return warn(table->name, first, name + " is not closed");
      ++at_;
      command += firstArgument ? "}" : " }";
      entry.command = command;
    } else {
      // The two diagnostic frames may be scheduled whether or not the file
      // declares them.
      const auto sporadic = sporadic_.find(name);
      // Looked up before hasFrame(), since the database does not keep sporadic names and would
      // report them as unknown. With an empty view, no name is checked.
      if (sporadic != sporadic_.end()) {
        entry.carries = sporadic->second;
      } else if (!ldf_.empty() && name != "MasterReq" && name != "SlaveResp" &&
                 !ldf_.hasFrame(name)) {
        warn(table->name, first, "unknown frame '" + name + "'");
        return skipPast(Kind::Semicolon);
      }
      entry.frame = name;
    }
    if (!is(at_, Kind::Word, "delay")) {
      warn(table->name, at_, "no delay for '" + name + "'");
      return skipPast(Kind::Semicolon);
    }
    ++at_;
    // "10 ms" is a number and a word; "10ms" one token, the unit glued on.
    const std::string delay = at_ < words_.size() ? words_[at_].text : std::string();
    // For "10ms" the last two characters are cut and "10" is parsed; a bare "ms" is too short to
    // qualify. For "10 ms" this test fails on "10", and the next condition parses it as a separate
    // number.
    const bool glued = delay.size() > 2 && delay.ends_with("ms") &&
                       parseDelay(delay.substr(0, delay.size() - 2), &entry.delayMs);
    if (!glued && (!is(at_, Kind::Number) || !parseDelay(delay, &entry.delayMs))) {
      warn(table->name, at_, "a delay in ms expected for '" + name + "'");
      return skipPast(Kind::Semicolon);
    }
    ++at_;
    if (!glued) {
      if (!is(at_, Kind::Word, "ms")) {
        warn(table->name, at_, "'ms' expected after the delay of '" + name + "'");
        return skipPast(Kind::Semicolon);
      }
      ++at_;
    }
    // If the last entry lacks its semicolon, the skip stops at the table's brace: that entry is
    // lost, the earlier ones stay.
    if (!is(at_, Kind::Semicolon)) {
      warn(table->name, at_, "';' expected after the entry '" + name + "'");
      return skipPast(Kind::Semicolon);
    }
    ++at_;
    table->entries.push_back(std::move(entry));
  }

  const std::vector<LdfWord>& words_;
  const LdfView& ldf_;
  std::vector<std::string>* warnings_;
  // Filled before the first table is read and only looked up afterwards.
  std::map<std::string, std::vector<std::string>> sporadic_;  // by sporadic frame name
  size_t at_ = 0;
};

}  // namespace

// `warnings` must not be null; messages are appended to what it already holds. The returned tables
// own their strings and do not depend on `words`.
std::vector<ScheduleTable> readScheduleTables(const std::vector<LdfWord>& words, const LdfView& ldf,
                                              std::vector<std::string>* warnings) {
  return TableReader(words, ldf, warnings).read();
}

}  // namespace lindec::analysis
