// What a capture file holds, from its first bytes: the choice every open
// makes before it picks a reader.
#pragma once

#include <string>

#include "capture/capture.h"
#include "capture/csv_exports.h"

namespace lindec::capture {

// The format by content (a zip archive, text starting with `$`, else by the
// extension, CSV by default) and for CSV which program's layout it has.
// False with *error when the path is a directory or cannot be opened.
bool sniffCapture(const std::string& path, CaptureFormat* format, CsvDialect* dialect,
                  std::string* error);

}  // namespace lindec::capture
