// Chooses a capture's reader by what the file holds.
#include "capture/capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "capture/csv.h"
#include "capture/sigrok.h"
#include "capture/vcd.h"
#include "text/ascii_case.h"

namespace lindec::capture {

namespace {

// Looks at the content first and at the extension only when the content does not decide. It fails
// only for a directory or a file that cannot be opened.
bool sniff(const std::string& path, CaptureFormat* format, std::string* error) {
  // A directory opens like a file and only fails its first read.
  std::error_code ignored;
  // The overload with an error code does not throw; a missing path gives false here and gets its
  // message from fopen below.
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
  // A short or empty file gives a small n, and each test below checks n before it reads head.
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // Local file header, or the end record of an empty archive.
  if (n >= 4 && head[0] == 'P' && head[1] == 'K' &&
      ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6))) {
    *format = CaptureFormat::Sigrok;
    return true;
  }
  size_t i = 0;
  while (i < n && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
    ++i;
  // An empty file, or one with only blanks in its first 512 bytes, ends with i == n and goes by
  // its extension, then as CSV.
  if (i < n && head[i] == '$') {
    *format = CaptureFormat::Vcd;
  } else {
    *format = formatFromExtension(path).value_or(CaptureFormat::Csv);
  }
  return true;
}

}  // namespace

std::optional<CaptureFormat> formatFromExtension(std::string_view path) {
  static constexpr std::pair<std::string_view, CaptureFormat> kExtensions[] = {
      {".vcd", CaptureFormat::Vcd}, {".csv", CaptureFormat::Csv}, {".sr", CaptureFormat::Sigrok}};
  for (const auto& [extension, format] : kExtensions) {
    // Only the end of the name counts: "a.VCD" matches, "a.vcd.gz" does not.
    if (text::endsWithNoCase(path, extension)) return format;
  }
  return std::nullopt;
}

bool readCapture(const std::string& path, const ReadOptions& options, Capture* out,
                 std::string* error) {
  CaptureFormat format = CaptureFormat::Csv;
  if (!sniff(path, &format, error)) return false;
  switch (format) {
    case CaptureFormat::Sigrok:
      return readSigrok(path, options, out, error);
    case CaptureFormat::Vcd:
      return readVcd(path, options, out, error);
    case CaptureFormat::Csv:
      // CSV leaves the switch for the final return, so every path returns a value.
      break;
  }
  return readCsv(path, options, out, error);
}

void invertLevels(Capture* capture) {
  // Times stay as they are, and levels that alternated before still alternate.
  for (host::Transition& transition : capture->transitions)
    transition.level = transition.level != 0 ? 0 : 1;
}

}  // namespace lindec::capture
