// The `metadata` entry of a sigrok session: an INI text that gives the
// samplerate, the sample width and the probe names of device 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lindec::capture {

struct SessionProbe {
  unsigned number;  // from 1; bit number - 1 of each sample
  std::string name;
};

struct SessionLayout {
  uint64_t samplerateHz = 0;
  unsigned unitsize = 0;                // bytes per sample, 1..8
  std::string capturefile = "logic-1";  // prefix of the chunk entries
  std::vector<SessionProbe> probes;     // the named logic probes, by number
};

// Parses `text`; `where` ("file.sr: metadata") prefixes errors, which name
// the line for a bad value and the key for a missing one.
bool parseSessionMetadata(std::string_view text, const std::string& where, SessionLayout* layout,
                          std::string* error);

// The metadata text for `layout` (its probes, its samplerate in units).
std::string formatSessionMetadata(const SessionLayout& layout);

}  // namespace lindec::capture
