// CSV files other analyser programs export, recognised by their header
// lines, read into the same transition list as every other capture.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "capture/capture.h"
#include "capture/transition_stream.h"

namespace lindec::capture {

enum class CsvDialect {
  Transitions,   // our own CSV of transitions (csv.h)
  ChangeExport,  // `Time [s],Channel 0,…` (or `Time[s], Channel 0, …`): one row per change
  SigrokCsv,     // `;` comments, one of them `; Samplerate: …`, then a header and samples
};

// The dialect of a CSV file from its first bytes.
CsvDialect csvDialectOf(std::string_view head);

// A change export: absolute times in seconds (any start; the first row is
// time 0), one row per change of any channel. `--channel` picks a column by
// name (`Channel 2`) or index. The capture ends 1 s after the last row, or
// at options.endTimeNs; out->note says which.
bool readChangeExportCsv(const std::string& path, const ReadOptions& options, Capture* out,
                         std::string* error);
// The same as a stream; null with *error when the start of the file is at
// fault.
std::unique_ptr<TransitionStream> openChangeExportStream(const std::string& path,
                                                         const ReadOptions& options,
                                                         std::string* error);

// Sigrok's CSV output. The samplerate comes from its comment; the header
// names units (`logic`, `microseconds,logic`) or, with label=channel, the
// channels (`Time,D2`), whose names otherwise come from the `; Channels`
// comment. A time column marks the end of each sample, in the unit the
// samplerate implies (ns above 1 MHz, µs down to 1 kHz, ...); without one,
// each row is the next sample. Sample times are placed as a session's are
// (floor(i * 1e9 / samplerate) ns from the first row). When the rows skip
// samples (`dedup`: one row per change), the end is set as for a change
// export; repeated rows collapse.
bool readSigrokCsv(const std::string& path, const ReadOptions& options, Capture* out,
                   std::string* error);
// The same as a stream; null with *error when the comments or the header
// are at fault.
std::unique_ptr<TransitionStream> openSigrokCsvStream(const std::string& path,
                                                      const ReadOptions& options,
                                                      std::string* error);

}  // namespace lindec::capture
