// Frame scripts: LIN traffic written by hand, one item a line, parsed into
// plain data that script_renderer.h turns into a waveform. The README's
// "Synthesising traffic" describes the format for users.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "synth/lin_math.h"
#include "synth/waveform_builder.h"

namespace lindec::synth {

// LIN runs at 1 to 20 kbaud; the range is wider so that decoders can be
// tried on rates they should refuse or on fast test setups.
inline constexpr double kMinBaud = 100;
inline constexpr double kMaxBaud = 1'000'000;
inline constexpr double kDefaultBaud = 19'200;
// A per-frame rate given as a deviation stays within this many percent.
inline constexpr double kMaxBaudDeviationPercent = 50;
// The recessive gap after each frame, header and bytes line, until a
// `gap` line or a `gap=` fault says otherwise.
inline constexpr double kDefaultGapBits = 2;
// Longest phase (idle, dominant, break, gap, spaces) one line may ask for.
inline constexpr double kMaxPhaseBits = 1'000'000;
// A frame carries one to eight data bytes.
inline constexpr size_t kMinFrameDataBytes = lin::kMinDataBytes;
inline constexpr size_t kMaxFrameDataBytes = lin::kMaxDataBytes;
// The two parity bits of a protected identifier.
inline constexpr uint8_t kParity0Mask = 0x40;
inline constexpr uint8_t kParity1Mask = 0x80;
// Stands for the protected identifier in FrameFaults::dominantStops.
inline constexpr int kPidByte = -1;

// The checksum model a frame gets when its line names none: classic for the
// diagnostic identifiers and the two reserved above them, enhanced below.
ChecksumModel defaultChecksumModel(uint8_t id);

// Picks the checksum model of a frame whose line names none.
using ChecksumRule = std::function<ChecksumModel(uint8_t id)>;

// A baud rate for one frame or its response: an absolute rate, or a
// deviation in percent from the rate the script is at.
struct RateChange {
  enum class Kind { Absolute, Percent };
  Kind kind = Kind::Absolute;
  double value = 0;
  // The rate this gives when the script is at `scriptBaud`.
  double applyTo(double scriptBaud) const;
  bool operator==(const RateChange&) const = default;
};

// Inverts the line for `widthNs` from `positionBits` bit times after the
// start of its item (a frame's break, the first of a bytes line).
struct GlitchSpec {
  double positionBits = 0;
  int64_t widthNs = 0;
  bool operator==(const GlitchSpec&) const = default;
};

// Everything on a frame, header or bytes line beyond its identifier and
// data. The defaults render a healthy item. The parser only fills in what
// applies to the item's kind.
struct FrameFaults {
  uint8_t pidFlip = 0;              // XORed into the protected identifier
  std::optional<uint8_t> sync;      // a character sent in place of the sync field
  std::optional<uint8_t> checksum;  // sent in place of the computed checksum
  std::optional<size_t> truncate;   // data bytes sent; no checksum follows
  bool noChecksum = false;          // all data sent, no checksum
  std::vector<int> dominantStops;   // kPidByte or 0-based response byte indices
  double breakBits = kBreakBits;    // dominant part of the break
  double delimiterBits = kBreakDelimiterBits;
  double responseSpaceBits = 0;            // after the identifier, before the response
  double interByteBits = 0;                // between response bytes
  std::optional<double> gapBits;           // after the item; the script's gap when absent
  std::optional<RateChange> baud;          // the whole item at this rate
  std::optional<RateChange> responseBaud;  // the response at this rate
  std::vector<GlitchSpec> glitches;
  bool operator==(const FrameFaults&) const = default;
};

// `baud`: the rate from here on.
struct BaudItem {
  double baud = kDefaultBaud;
  bool operator==(const BaudItem&) const = default;
};

// `gap`: the default gap after frames from here on.
struct GapItem {
  double bits = kDefaultGapBits;
  bool operator==(const GapItem&) const = default;
};

// Longest time one `idle` or `dominant` line may give in seconds.
inline constexpr double kMaxLevelSeconds = 10'000;

// `idle` and `dominant`: the line held at one level, for a number of bit
// times or, when written with a unit (`4s`, `1.5ms`, `300us`), for a time.
struct LevelItem {
  uint8_t level = kRecessive;
  double bits = 0;
  std::optional<int64_t> durationNs;  // given as a time: this, not `bits`
  bool operator==(const LevelItem&) const = default;
};

// `frame` (a header and its response) and `header` (no response).
struct FrameItem {
  uint8_t id = 0;
  bool hasResponse = true;
  std::vector<uint8_t> data;
  ChecksumModel model = ChecksumModel::Enhanced;
  FrameFaults faults;
  bool operator==(const FrameItem&) const = default;
};

// `bytes`: characters with no header and no checksum added.
struct BytesItem {
  std::vector<uint8_t> data;
  FrameFaults faults;
  bool operator==(const BytesItem&) const = default;
};

// Most glitches one `glitches` line may place.
inline constexpr uint64_t kMaxBurstGlitches = 10'000'000;

// `glitches`: a burst of `count` glitches of `widthNs`, one every
// `periodNs`, that force the line dominant or recessive wherever they fall,
// from `atNs` after the capture's start, or from where the script is.
struct GlitchBurstItem {
  uint8_t level = kDominant;
  uint64_t count = 0;
  int64_t widthNs = 0;
  int64_t periodNs = 0;
  std::optional<int64_t> atNs;
  bool operator==(const GlitchBurstItem&) const = default;
};

struct ScriptItem {
  int line = 0;  // 1-based line of the script; 0 for generated items
  std::variant<BaudItem, GapItem, LevelItem, FrameItem, BytesItem, GlitchBurstItem> what;
  bool operator==(const ScriptItem&) const = default;
};

struct FrameScript {
  std::string fileName;  // as given to the parser, for messages
  std::vector<ScriptItem> items;
};

// Parses a whole script; a frame whose line names no checksum model gets
// the one `checksumRule` picks for its identifier. On failure returns false
// with *error as "<fileName>:<line>: <what is wrong>", and *out is
// unspecified.
bool parseFrameScript(std::string_view text, std::string_view fileName, FrameScript* out,
                      std::string* error, const ChecksumRule& checksumRule = defaultChecksumModel);

// The script in the same language, one item a line, every frame with its
// checksum model named and numbers as the shortest text that reads back
// exactly: parsing the text gives the same items (their line numbers
// aside). Faults are written with the words the parser reads.
std::string writeFrameScript(const FrameScript& script);

}  // namespace lindec::synth
