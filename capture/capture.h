// A capture file read into the transition list the host presents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/transition.h"

namespace lindec::capture {

// What a capture says about itself besides its transitions.
struct CaptureInfo {
  // Sample resolution in ns. Sigrok sessions: 1e9 / samplerate rounded to the
  // nearest ns (at least 1). VCD and CSV: the greatest common divisor of the
  // differences between consecutive transition times, never below the VCD
  // timescale or 1 ns (a single transition gives that floor); a stream
  // settles it from its first transitions (transition_stream.h).
  int64_t samplePeriodNs = 0;
  // Sigrok sessions only: the exact samplerate in Hz.
  uint64_t samplerateHz = 0;
  // Sigrok sessions: samples read. VCD: value changes read for the wire.
  // CSV: data rows read.
  uint64_t sampleCount = 0;
  // The wire (VCD, hierarchical path), column (CSV) or probe (sigrok) read.
  std::string channel;
  // VCD x and z values of the wire; each one is read as recessive (1).
  uint64_t unknownLevels = 0;
  // "vcd", "csv", "sr", "binary", "export-csv" or "sigrok-csv".
  std::string format;
  // How the reader had to complete the capture (a list of changes has no end
  // of its own), for the user; empty when the file said everything.
  std::string note;
  // Every wire, column or probe the file offers, the one read among them,
  // with the number --channel knows it by.
  struct Channel {
    size_t number;
    std::string name;
  };
  std::vector<Channel> channels;
};

struct Capture : CaptureInfo {
  // The first sample, every sample whose level differs from the one before,
  // and the last sample: times strictly increase, levels are 0 or 1.
  std::vector<host::Transition> transitions;
};

// Flips every level: for a line captured on the inverted side of a
// transceiver.
void invertLevels(Capture* capture);
// The same for one block of a stream: flipping commutes with cutting blocks.
void invertLevels(std::vector<host::Transition>* block);

// Transitions a stream hands on per block by default: 4 MiB of them, so
// memory stays flat however long the capture.
inline constexpr size_t kDefaultBlockTransitions = size_t{1} << 18;

struct ReadOptions {
  // Which wire, column or probe to read: its name, else its number (the
  // bit position of a sigrok probe, the 0-based index among the candidates
  // of the other formats). Empty picks the only one; with several the error
  // lists them all.
  std::string channel;
  // Called now and then while reading, with bytes (text formats) or samples
  // (sigrok sessions) done so far and the total; may be empty.
  std::function<void(uint64_t done, uint64_t total)> progress;
  // Lists of changes only (the analyser CSV exports): where the capture
  // ends, in ns from its first row; negative for the default, 1 s after the
  // last row.
  int64_t endTimeNs = -1;
  // Threads for reading a sigrok session's chunks: 1 reads them one after
  // another on the calling thread, 0 uses one per hardware thread. The
  // capture read is the same whatever the number.
  unsigned threads = 1;
  // Most transitions a stream's block holds (at least 1); small values let
  // tests cross every block border.
  size_t blockTransitions = kDefaultBlockTransitions;
  // Asked while a pipe has nothing to read (every few tenths of a second):
  // true ends the stream there, as if it had ended (Ctrl-C on a live input).
  std::function<bool()> stop;
  // A live input (raw sample streams and VCD): each block is handed on as
  // soon as a read of the input gives it, possibly empty, with the time the
  // samples read so far reach (TransitionStream::streamTime); a regular
  // file is followed at its end as it grows, until `stop`.
  bool live = false;
};

enum class CaptureFormat { Vcd, Csv, Sigrok };

// The format a file name's extension names: .vcd, .csv or .sr in any letter
// case. Reading falls back on it when the content does not say; writing
// goes by it alone.
std::optional<CaptureFormat> formatFromExtension(std::string_view path);

// Reads `path`, choosing the format by content: a zip archive is a sigrok
// session, text starting with a `$` keyword is VCD, a CSV whose header is an
// analyser export's (`Time [s],…`, or `;` comments naming a samplerate) is
// read as that export (csv_exports.h). Anything else is read as
// CSV, unless the extension says `.sr` or `.vcd`, which gives that format's
// (more useful) error. On failure returns false with *error naming the file
// and the line or zip entry; *out is then unspecified.
bool readCapture(const std::string& path, const ReadOptions& options, Capture* out,
                 std::string* error);

}  // namespace lindec::capture
