// Renders a parsed frame script, and any random frames after it, into the
// transition list a capture of the bus would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/transition.h"
#include "synth/frame_script.h"
#include "synth/waveform_builder.h"

namespace lindec::synth {

// The capture opens with this much recessive line, so that a decoder sees
// the falling edge of the first break.
inline constexpr double kDefaultLeadBits = 2;
inline constexpr uint64_t kDefaultSeed = 1;
// Random frames take identifiers from 0x00 up to this one: the diagnostic
// and reserved identifiers above it need traffic a script describes better.
inline constexpr uint8_t kMaxRandomId = 0x3B;

// A frame that random frames may be drawn from, as a cluster defines it:
// its identifier, its checksum model and, for each of its data bytes, the
// bits that carry a signal. Those bits get random values; the others are
// sent recessive (1), as a slave leaves the bits no signal covers.
struct RandomFrameShape {
  uint8_t id = 0;
  ChecksumModel model = ChecksumModel::Enhanced;
  std::vector<uint8_t> signalBits;  // one mask per data byte, 1 to 8 of them
};

struct RenderOptions {
  double baud = kDefaultBaud;        // until the script's first `baud` line
  double gapBits = kDefaultGapBits;  // until the script's first `gap` line
  double leadBits = kDefaultLeadBits;
  size_t randomFrames = 0;       // rendered after the script
  uint64_t seed = kDefaultSeed;  // for the random frames
  // When not empty, each random frame is one of these, all equally likely,
  // in place of any identifier and length.
  std::vector<RandomFrameShape> randomShapes;
};

// Where one item of the script (or one random frame) landed.
struct RenderedItem {
  int64_t start;      // where it begins: a frame's break, a dominant line's fall
  int64_t end;        // where the next item begins, its gap included
  size_t firstField;  // its fields are fields[firstField, firstField + fieldCount)
  size_t fieldCount;
};

struct RenderedScript {
  // Starts at 0 and ends where the last item's gap (or the last idle or
  // dominant line) does.
  std::vector<host::Transition> transitions;
  // What was meant to be sent, in order; glitches are not reflected.
  std::vector<RenderedField> fields;
  // One entry per script item, then one per random frame, in order.
  std::vector<RenderedItem> items;
};

// `count` healthy frames with identifiers 0x00 to kMaxRandomId, one to eight
// data bytes and the identifier's default checksum model; or, when `shapes`
// is not empty, each drawn from them with random signal bits. The same seed
// gives the same frames with any standard library: the draws are made from
// std::mt19937_64 without the library's distributions.
std::vector<ScriptItem> randomFrames(size_t count, uint64_t seed,
                                     std::span<const RandomFrameShape> shapes = {});

// Renders `script` and then options.randomFrames random frames. Fails, with
// *error naming the script's file and line, when a glitch ends after the
// capture does or an item cannot be rendered; *out is then unspecified.
bool renderScript(const FrameScript& script, const RenderOptions& options, RenderedScript* out,
                  std::string* error);

}  // namespace lindec::synth
