// Renders LIN traffic as the transition list a capture of the bus would
// give, and records what it rendered so tests can check a decoder's output
// against the truth.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/transition.h"
#include "lin/character.h"
#include "synth/inversion_overlay.h"
#include "synth/level_overlay.h"
#include "synth/lin_math.h"

namespace lindec::synth {

inline constexpr uint8_t kDominant = 0;
inline constexpr uint8_t kRecessive = 1;

// The shortest break a master sends is thirteen dominant bit times,
// followed by a recessive delimiter of at least one.
inline constexpr double kBreakBits = 13;
inline constexpr double kBreakDelimiterBits = 1;
inline constexpr uint8_t kSyncValue = 0x55;
using lin::kCharacterBits;
using lin::kDataBits;
inline constexpr double kDefaultTrailingIdleBits = 2;

// How a character's stop bit is driven: recessive when healthy; dominant
// holds the line low for that bit time (a framing error).
enum class StopBit { Recessive, Dominant };

// One field as rendered. Times are the ones a layer-1 decoder reports.
struct RenderedField {
  enum class Kind { Break, Sync, Byte };
  Kind kind;
  // Break: start of the dominant phase. Sync and Byte: start of the start bit.
  int64_t start;
  // Break: end of the dominant phase. Sync: end of its start bit.
  // Byte: start plus ten bit times, the end of the stop bit.
  int64_t end;
  uint8_t value;  // Byte: the character; Sync: kSyncValue; Break: 0
  StopBit stop;   // how the stop bit was driven; Recessive for a break
  bool operator==(const RenderedField&) const = default;
};

// Recessive gaps inside a frame's response, in bit times.
struct FrameSpacing {
  double responseSpaceBits = 0;   // between the identifier byte and the first response byte
  double interByteSpaceBits = 0;  // between consecutive response bytes
};

// Builds a waveform phase by phase from `startTime`. The line idles
// recessive, so the first sample is recessive unless the first phase
// appended is dominant. Positions are kept as bit times from an anchor and
// each edge is rounded to the nearest nanosecond on its own, so a
// fractional bit time does not drift however long the capture. The anchor
// moves to now() on setBitTime and after levelFor. Phases that round to no time vanish.
//
// Levels: 0 is dominant, any other value recessive. Negative or non-finite
// lengths and bit times throw std::invalid_argument.
class WaveformBuilder {
 public:
  explicit WaveformBuilder(double bitTimeNs, int64_t startTime = 0);

  int64_t startTime() const { return startTime_; }
  // The end of what has been appended.
  int64_t now() const { return timeAt(position_); }
  double bitTime() const { return bitTime_; }
  // A baud change: what follows uses the new bit time, counted from now().
  void setBitTime(double bitTimeNs);

  WaveformBuilder& idle(double bits);
  WaveformBuilder& level(uint8_t level, double bits);
  // A phase of exactly `durationNs`, for placing edges at chosen times.
  WaveformBuilder& levelFor(uint8_t level, int64_t durationNs);

  WaveformBuilder& breakField(double dominantBits = kBreakBits,
                              double delimiterBits = kBreakDelimiterBits);
  WaveformBuilder& syncField();
  // A character: dominant start bit, data bits least significant first, stop bit.
  WaveformBuilder& byte(uint8_t value, StopBit stop = StopBit::Recessive);
  WaveformBuilder& interByteSpace(double bits) { return idle(bits); }

  // Break, sync and `pid` as given, so a wrong parity can be sent.
  WaveformBuilder& header(uint8_t pid);
  // A whole frame: header with protectedId(id), the data and their checksum.
  // The caller picks the model; the diagnostic frames (kMasterRequestId,
  // kSlaveResponseId) are always classic. Throws when id is above kMaxFrameId.
  WaveformBuilder& frame(uint8_t id, std::span<const uint8_t> data, ChecksumModel model,
                         FrameSpacing spacing = {});

  // Inverts the line over [time, time + widthNs), whatever is rendered
  // there, before or after this call. Glitches are laid over the waveform
  // by finish(); overlapping ones each invert, so they cancel where they
  // overlap. A zero width is ignored. Throws std::out_of_range when time is
  // before startTime(); finish() throws it when a glitch ends after the
  // capture does.
  WaveformBuilder& glitch(int64_t time, int64_t widthNs);
  // Forces the line to `level` over [time, time + widthNs), after the
  // glitches above are laid: noise that pulls the bus dominant or lets it
  // go recessive, wherever it falls. Dominant wins where both overlap.
  WaveformBuilder& force(int64_t time, int64_t widthNs, uint8_t level);

  // Appends the trailing idle and returns the capture so far as
  // transitions: an entry at startTime() with the initial level, one per
  // level change, and one at the end carrying the last level, unless the
  // last change is at the end already. Times strictly increase. The
  // builder stays usable; a later finish() renders everything again.
  std::vector<host::Transition> finish(double trailingIdleBits = kDefaultTrailingIdleBits);

  // Breaks, syncs and characters in the order rendered. Glitches are not
  // reflected: these are what was meant to be sent.
  const std::vector<RenderedField>& fields() const { return fields_; }

 private:
  // A phase of constant level ending at `end`; it begins where the
  // previous one ends, or at startTime_.
  struct Run {
    int64_t end;
    uint8_t level;
  };

  int64_t timeAt(double position) const;
  void appendUntil(uint8_t level, int64_t end);
  void advance(uint8_t level, double bits);
  void character(uint8_t value, StopBit stop);

  int64_t startTime_;
  double bitTime_;
  int64_t anchor_;       // the time of position 0
  double position_ = 0;  // bit times from anchor_ to the end of the last phase
  std::vector<Run> runs_;
  std::vector<Interval> glitches_;
  std::vector<ForcedInterval> forced_;
  std::vector<RenderedField> fields_;
};

}  // namespace lindec::synth
