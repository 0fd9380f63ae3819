// The text formats of several lines: VCD and CSV, both a walk through the
// times at which any line has an entry.
#include <algorithm>
#include <limits>

#include "capture/bus_lines.h"
#include "capture/text_writer.h"
#include "capture/transition_checks.h"

namespace lindec::capture {

namespace {

// Walks the lines' entries in time order: at each time, which lines have
// an entry there and every line's level in force.
class LineWalk {
 public:
  explicit LineWalk(const std::vector<NamedLine>& lines)
      : lines_(lines), next_(lines.size(), 0), levels_(lines.size()), changed_(lines.size()) {
    for (size_t k = 0; k < lines.size(); ++k)
      levels_[k] = lines[k].transitions.front().level ? 1 : 0;
  }

  // The next time with an entry of any line; false after the last.
  bool step(int64_t* time) {
    int64_t t = std::numeric_limits<int64_t>::max();
    bool any = false;
    for (size_t k = 0; k < lines_.size(); ++k) {
      if (next_[k] < lines_[k].transitions.size()) {
        t = std::min(t, lines_[k].transitions[next_[k]].time);
        any = true;
      }
    }
    if (!any) return false;
    for (size_t k = 0; k < lines_.size(); ++k) {
      const std::vector<host::Transition>& line = lines_[k].transitions;
      changed_[k] = next_[k] < line.size() && line[next_[k]].time == t;
      if (!changed_[k]) continue;
      levels_[k] = line[next_[k]].level ? 1 : 0;
      ++next_[k];
    }
    *time = t;
    return true;
  }

  // Whether line k has an entry at the time of the last step.
  bool hasEntry(size_t k) const { return changed_[k]; }
  uint8_t level(size_t k) const { return levels_[k]; }

 private:
  const std::vector<NamedLine>& lines_;
  std::vector<size_t> next_;
  std::vector<uint8_t> levels_;
  std::vector<bool> changed_;
};

std::string vcdCode(size_t k) {
  // Printable codes from `!`, more characters once they run out.
  constexpr size_t kCodes = '~' - '!' + 1;
  std::string code;
  do {
    code += static_cast<char>('!' + k % kCodes);
    k /= kCodes;
  } while (k > 0);
  return code;
}

}  // namespace

bool checkLines(const std::string& path, const std::vector<NamedLine>& lines, int64_t* start,
                int64_t* end, std::string* error) {
  if (lines.empty()) {
    *error = path + ": no line to write";
    return false;
  }
  *start = std::numeric_limits<int64_t>::max();
  *end = std::numeric_limits<int64_t>::min();
  for (size_t k = 0; k < lines.size(); ++k) {
    const NamedLine& line = lines[k];
    if (!checkName(path, line.name, error)) return false;
    for (size_t j = 0; j < k; ++j) {
      if (lines[j].name == line.name) {
        *error = path + ": two lines are named '" + line.name + "'";
        return false;
      }
    }
    if (!checkWritable(path + ": " + line.name, line.transitions, error)) return false;
    *start = std::min(*start, line.transitions.front().time);
    *end = std::max(*end, line.transitions.back().time);
  }
  return true;
}

bool writeVcdLines(const std::string& path, const std::vector<NamedLine>& lines,
                   std::string* error) {
  int64_t start = 0;
  int64_t end = 0;
  if (!checkLines(path, lines, &start, &end, error)) return false;
  if (start < 0) {
    *error = path + ": VCD times cannot be negative";
    return false;
  }
  TextWriter out;
  if (!out.open(path, error)) return false;
  out.put("$timescale 1ns $end\n$scope module top $end\n");
  for (size_t k = 0; k < lines.size(); ++k) {
    out.put("$var wire 1 " + vcdCode(k) + " ");
    out.put(lines[k].name);
    out.put(" $end\n");
  }
  out.put("$upscope $end\n$enddefinitions $end\n");
  LineWalk walk(lines);
  std::vector<int> written(lines.size(), -1);  // the level last written, a line
  int64_t time = 0;
  bool first = true;
  while (walk.step(&time)) {
    out.put("#");
    out.putInt(time);
    out.put(first ? "\n$dumpvars\n" : "\n");
    for (size_t k = 0; k < lines.size(); ++k) {
      // Every line has a value from the start; an unchanged level only
      // marks a line's end.
      if (!first && !walk.hasEntry(k)) continue;
      if (written[k] == walk.level(k)) continue;
      written[k] = walk.level(k);
      out.put(walk.level(k) ? "1" : "0");
      out.put(vcdCode(k));
      out.put("\n");
    }
    if (first) out.put("$end\n");
    first = false;
  }
  return out.close(error);
}

bool writeCsvLines(const std::string& path, const std::vector<NamedLine>& lines,
                   std::string* error) {
  int64_t start = 0;
  int64_t end = 0;
  if (!checkLines(path, lines, &start, &end, error)) return false;
  TextWriter out;
  if (!out.open(path, error)) return false;
  out.put("time_ns");
  for (const NamedLine& line : lines) {
    out.put(",");
    out.put(line.name);
  }
  out.put("\n");
  LineWalk walk(lines);
  int64_t time = 0;
  while (walk.step(&time)) {
    out.putInt(time);
    for (size_t k = 0; k < lines.size(); ++k)
      out.put(walk.level(k) ? ",1" : ",0");
    out.put("\n");
  }
  return out.close(error);
}

}  // namespace lindec::capture
