// Builds sigrok session files entry by entry, for sessions the writer does
// not make (other unitsizes, probes, chunk layouts, broken ones).
#pragma once

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace lindec::capture::test {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;  // name, content

// Writes `entries` in the given order; false when libzip refuses.
inline bool writeZip(const std::string& path, const ZipEntries& entries) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) return false;
  for (const auto& [name, content] : entries) {
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    if (!source || zip_file_add(zip, name.c_str(), source, 0) < 0) {
      if (source) zip_source_free(source);
      zip_discard(zip);
      return false;
    }
  }
  return zip_close(zip) == 0;
}

inline std::string metadata(const std::string& samplerate, int unitsize,
                            const std::vector<std::pair<int, std::string>>& probes) {
  std::string m = "[global]\ncreator=capture tests\n\n[device 1]\ncapturefile=logic-1\n";
  m += "total probes=" + std::to_string(unitsize * 8) + "\nsamplerate=" + samplerate + "\n";
  m += "total analog=0\n";
  for (const auto& [number, name] : probes)
    m += "probe" + std::to_string(number) + "=" + name + "\n";
  m += "unitsize=" + std::to_string(unitsize) + "\n";
  return m;
}

}  // namespace lindec::capture::test
