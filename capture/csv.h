// CSV files of transitions: a time column and one or more level columns.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/transition_stream.h"
#include "host/transition.h"

namespace lindec::capture {

// Reads one level column of a CSV file. The first line is the header: `time`
// (seconds, a decimal such as 0.000104 or 1.04e-4, converted to ns exactly
// and rounded to the nearest ns) or `time_ns` (integer ns), then the level
// column names. Each further line is a sample of all columns (0 or 1); rows
// that repeat the level are allowed and collapse, a row at the same ns as
// the one before replaces it. Blank lines and lines starting with `#` or
// `;` are skipped. The capture ends at the last row.
bool readCsv(const std::string& path, const ReadOptions& options, Capture* out, std::string* error);
// The same as a stream; null with *error when the header is at fault.
std::unique_ptr<TransitionStream> openCsvStream(const std::string& path, const ReadOptions& options,
                                                std::string* error);

// Writes `transitions` (increasing times) with the header `time_ns,<columnName>`.
bool writeCsv(const std::string& path, const std::vector<host::Transition>& transitions,
              const std::string& columnName, std::string* error);

}  // namespace lindec::capture
