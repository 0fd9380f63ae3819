// Chooses a capture's reader by what the file holds.
#include "capture/capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "capture/csv.h"
#include "capture/sigrok.h"
#include "capture/vcd.h"

namespace lindec::capture {

namespace {

enum class Format { Vcd, Csv, Sigrok };

bool endsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[s.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

bool sniff(const std::string& path, Format* format, std::string* error) {
  // A directory opens like a file and only fails its first read.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    *error = path + ": is a directory, not a capture file";
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  char head[512];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // Local file header, or the end record of an empty archive.
  if (n >= 4 && head[0] == 'P' && head[1] == 'K' &&
      ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6))) {
    *format = Format::Sigrok;
    return true;
  }
  size_t i = 0;
  while (i < n && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
    ++i;
  if (i < n && head[i] == '$') {
    *format = Format::Vcd;
  } else if (endsWith(path, ".sr")) {
    *format = Format::Sigrok;
  } else if (endsWith(path, ".vcd")) {
    *format = Format::Vcd;
  } else {
    *format = Format::Csv;
  }
  return true;
}

}  // namespace

bool readCapture(const std::string& path, const ReadOptions& options, Capture* out,
                 std::string* error) {
  Format format = Format::Csv;
  if (!sniff(path, &format, error)) return false;
  switch (format) {
    case Format::Sigrok:
      return readSigrok(path, options, out, error);
    case Format::Vcd:
      return readVcd(path, options, out, error);
    case Format::Csv:
      break;
  }
  return readCsv(path, options, out, error);
}

void invertLevels(Capture* capture) {
  for (host::Transition& transition : capture->transitions)
    transition.level = transition.level != 0 ? 0 : 1;
}

}  // namespace lindec::capture
