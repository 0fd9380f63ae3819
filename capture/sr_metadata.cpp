/*
 * Reads the INI text of a session into a SessionLayout and writes such a text from one. The parser
 * goes line by line, takes four kinds of keys from the [device 1] section and passes over the
 * rest. What depends on the whole text, the required keys and the reach of the probes, is checked
 * after the last line. The writer puts out the same keys and two totals.
 */
#include "capture/sr_metadata.h"

#include <algorithm>

#include "capture/numbers.h"
#include "text/escaped.h"

namespace lindec::capture {

bool parseSessionMetadata(std::string_view text, const std::string& where, SessionLayout* layout,
                          std::string* error) {
  *layout = SessionLayout{};
  // Set anew at each section header, while sawDevice stays set once the section was met.
  bool inDevice = false;
  bool sawDevice = false;
  bool sawSamplerate = false;
  uint64_t lineNumber = 0;
  auto fail = [&](const std::string& message) {
    *error = where + ":" + std::to_string(lineNumber) + ": " + text::escapeForMessage(message);
    return false;
  };
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = trimSpace(text.substr(0, nl));
    // The last line may lack a newline; then the whole rest is removed, which ends the loop.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++lineNumber;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // Only the first device holds the logic data we read.
      inDevice = line == "[device 1]";
      sawDevice = sawDevice || inDevice;
      continue;
    }
    if (!inDevice) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trimSpace(line.substr(0, eq));
    const std::string_view value = trimSpace(line.substr(eq + 1));
    if (key == "samplerate") {
      if (!parseSamplerate(value, &layout->samplerateHz)) {
        return fail("bad samplerate '" + std::string(value) + "'");
      }
      sawSamplerate = true;
    } else if (key == "unitsize") {
      uint64_t u = 0;
      if (!parseUnsigned(value, &u) || u < 1 || u > 8) {
        return fail("bad unitsize '" + std::string(value) + "' (1 to 8 bytes)");
      }
      layout->unitsize = static_cast<unsigned>(u);
    } else if (key == "capturefile") {
      if (value.empty()) return fail("empty capturefile");
      layout->capturefile = value;
    } else if (key.substr(0, 5) == "probe") {
      // Matches by prefix, so "probe12" gives 12, while "total probes" doesn't start this way and
      // is ignored.
      uint64_t n = 0;
      if (!parseUnsigned(key.substr(5), &n) || n < 1 || n > 64) {
        return fail("bad probe key '" + std::string(key) + "'");
      }
      layout->probes.push_back({static_cast<unsigned>(n), std::string(value)});
    }
  }
  auto missing = [&](const std::string& message) {
    *error = where + ": " + message;
    return false;
  };
  if (!sawDevice) return missing("no [device 1] section");
  if (!sawSamplerate) return missing("no samplerate");
  if (layout->unitsize == 0) return missing("no unitsize");
  // Probes may be listed in any order in the text; readers of the layout get them by number.
  std::sort(layout->probes.begin(), layout->probes.end(),
            [](const SessionProbe& a, const SessionProbe& b) { return a.number < b.number; });
  for (const SessionProbe& p : layout->probes) {
    // Can't be checked while parsing, as unitsize may come after the probes. A unitsize of 2
    // allows probes 1 to 16.
    if (p.number > layout->unitsize * 8) {
      return missing("probe" + std::to_string(p.number) + " '" + p.name +
                     "' lies beyond unitsize " + std::to_string(layout->unitsize));
    }
  }
  return true;
}

// The total counts every bit of a sample, named or not: three probes at unitsize 1 still give 8.
std::string formatSessionMetadata(const SessionLayout& layout) {
  std::string out = "[device 1]\ncapturefile=" + layout.capturefile + "\n";
  out += "total probes=" + std::to_string(layout.unitsize * 8) + "\n";
  out += "samplerate=" + formatSamplerate(layout.samplerateHz) + "\n";
  out += "total analog=0\n";
  for (const SessionProbe& p : layout.probes)
    out += "probe" + std::to_string(p.number) + "=" + p.name + "\n";
  out += "unitsize=" + std::to_string(layout.unitsize) + "\n";
  return out;
}

}  // namespace lindec::capture
