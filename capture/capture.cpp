// Chooses a capture's reader by what the file holds.
#include "capture/capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "capture/csv.h"
#include "capture/csv_exports.h"
#include "capture/format_sniff.h"
#include "capture/sigrok.h"
#include "capture/transition_stream.h"
#include "capture/vcd.h"
#include "text/ascii_case.h"

namespace lindec::capture {

namespace {

// Text captures hold no NUL and next to no other control bytes; a binary
// file (a raw sample stream, a program, an archive) is full of them.
bool looksBinary(std::string_view head) {
  // Any NUL decides at once; other control bytes are counted and make the head binary from one in
  // 32 upwards. Of 512 bytes, 16 strays give 16 * 32 >= 512 and count as binary, while 15 give 480
  // and pass as text. An empty head is text, and bytes from 0x80 up do not count, so UTF-8 names
  // pass.
  size_t controls = 0;
  for (const char c : head) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) return true;
    controls += (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' &&
                 byte != '\v') ||
                byte == 0x7F;
  }
  constexpr size_t kBytesPerStrayControl = 32;
  return controls > 0 && controls * kBytesPerStrayControl >= head.size();
}

}  // namespace

// The format by content, and for CSV text which program's layout it has.
bool sniffCapture(const std::string& path, CaptureFormat* format, CsvDialect* dialect,
                  std::string* error) {
  // A directory opens like a file and only fails its first read.
  std::error_code ignored;
  // The error_code overload does not throw; for a path that cannot be examined it answers false,
  // and fopen below then reports the reason.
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
    *format = CaptureFormat::Sigrok;
    return true;
  }
  // Has to follow the zip test: an archive's header holds control bytes itself and would be
  // refused here.
  if (looksBinary(std::string_view(head, n))) {
    *error = path +
             ": not a capture format lindec reads (it holds binary data); lindec reads VCD, CSV of "
             "transitions, sigrok sessions (.sr) and sigrok CSV, and analysers' CSV exports; a raw "
             "sample stream, one word per sample, needs --input-format binary --samplerate HZ";
    return false;
  }
  size_t i = 0;
  while (i < n && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
    ++i;
  if (i < n && head[i] == '$') {
    *format = CaptureFormat::Vcd;
  } else {
    *format = formatFromExtension(path).value_or(CaptureFormat::Csv);
    // The dialect is written for CSV alone; callers preset it and look at it only once the format
    // proved to be CSV.
    if (*format == CaptureFormat::Csv) *dialect = csvDialectOf(std::string_view(head, n));
  }
  return true;
}

std::optional<CaptureFormat> formatFromExtension(std::string_view path) {
  static constexpr std::pair<std::string_view, CaptureFormat> kExtensions[] = {
      {".vcd", CaptureFormat::Vcd}, {".csv", CaptureFormat::Csv}, {".sr", CaptureFormat::Sigrok}};
  for (const auto& [extension, format] : kExtensions) {
    if (text::endsWithNoCase(path, extension)) return format;
  }
  return std::nullopt;
}

std::unique_ptr<TransitionStream> openCapture(const std::string& path, const ReadOptions& options,
                                              std::string* error) {
  CaptureFormat format = CaptureFormat::Csv;
  CsvDialect dialect = CsvDialect::Transitions;
  if (!sniffCapture(path, &format, &dialect, error)) return nullptr;
  switch (format) {
    case CaptureFormat::Sigrok:
      return openSigrokStream(path, options, error);
    case CaptureFormat::Vcd:
      return openVcdStream(path, options, error);
    case CaptureFormat::Csv:
      // Only CSV leaves this switch without returning, as its reader still depends on the dialect.
      break;
  }
  switch (dialect) {
    case CsvDialect::ChangeExport:
      return openChangeExportStream(path, options, error);
    case CsvDialect::SigrokCsv:
      return openSigrokCsvStream(path, options, error);
    case CsvDialect::Transitions:
      break;
  }
  return openCsvStream(path, options, error);
}

// Takes the opener's result as it comes: a null stream means the opener has already set *error, so
// it is left alone. The list is emptied first, so a failed open leaves no transitions of an
// earlier capture.
bool readAll(std::unique_ptr<TransitionStream> stream, Capture* out, std::string* error) {
  out->transitions.clear();
  if (!stream) return false;
  if (!stream->readRest(&out->transitions)) {
    *error = stream->error();
    return false;
  }
  // Assigns the CaptureInfo part only and keeps the transitions just read. It waits for the end of
  // the read because counts such as sampleCount grow until then.
  static_cast<CaptureInfo&>(*out) = stream->info();
  return true;
}

bool readCapture(const std::string& path, const ReadOptions& options, Capture* out,
                 std::string* error) {
  return readAll(openCapture(path, options, error), out, error);
}

// Any non-zero level becomes 0 and 0 becomes 1. Times stay as they are and neighbours at 0 and 1
// still differ, so the rules of Capture::transitions hold afterwards.
void invertLevels(std::vector<host::Transition>* block) {
  for (host::Transition& transition : *block)
    transition.level = transition.level != 0 ? 0 : 1;
}

void invertLevels(Capture* capture) {
  invertLevels(&capture->transitions);
}

}  // namespace lindec::capture
