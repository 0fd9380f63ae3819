// Removes pulses shorter than a width from a stream of transitions, as a
// probe on the raw wire needs: ringing after edges and short spikes are
// not bits, and the decoder would take them for some.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/transition.h"

namespace lindec::noise {

// A phase (the line at one level from one change to the next) shorter than
// the width is noise. A run of such phases between two real phases is
// resolved as a whole:
//  - real phases of one level on both sides: the run goes, and they merge
//    into one phase (an isolated pulse of either level, or a burst);
//  - real phases of different levels: the run holds the one real edge.
//    It is placed where the least time has to be taken as noise: after
//    ringing that follows an edge, at the edge; before a spike that
//    precedes one, at the edge. Each candidate is a change inside the run,
//    or its start or end.
// The stream's first sample keeps its time; when the line opens with noise
// it takes the level of the first real phase. The last sample keeps its
// time and the level in force. Output is the host's transition list again:
// first sample, changes, last sample, times strictly increasing.
//
// The filter holds one pending run, whatever its length, so its memory is
// constant and a block border changes nothing: feeding a stream in any
// cut gives the same transitions.
class GlitchFilter {
 public:
  explicit GlitchFilter(int64_t widthNs) : width_(widthNs) {}

  // The next transitions of the stream; what is settled goes to *out.
  void feed(std::span<const host::Transition> block, std::vector<host::Transition>* out);
  // The stream ended: the rest, the last sample included, goes to *out.
  void finish(std::vector<host::Transition>* out);

  int64_t width() const { return width_; }
  // How far the output is decided: the line as handed on holds from here
  // back, whatever comes next. Later input may still change what follows
  // (the open phase may yet prove a glitch). INT64_MAX before any input.
  int64_t decidedUntil() const {
    if (!any_) return INT64_MAX;
    return inRun_ ? runStart_ : phaseStart_;
  }

 private:
  // The phase that starts at `start` with `level` ended at `end`.
  void phaseEnded(int64_t start, int64_t end, uint8_t level, std::vector<host::Transition>* out);
  void emit(int64_t time, uint8_t level, std::vector<host::Transition>* out);

  int64_t width_;
  bool any_ = false;           // a transition has been seen
  int64_t firstTime_ = 0;      // the first sample's
  bool emittedFirst_ = false;  // the first sample has gone out
  int64_t phaseStart_ = 0;     // the open phase of the input
  uint8_t phaseLevel_ = 1;
  int64_t lastTime_ = 0;     // of the latest input transition
  uint8_t outLevel_ = 1;     // the level in force on the output
  int64_t lastEmitted_ = 0;  // the time of the latest output transition

  // The pending run of short phases (since runStart_), with the best place
  // for an edge to each level: the least noise when the line takes `level`
  // from that place on. The noise is the time at `level` before the place
  // and at the other level after it; what varies with the place is
  // (time at `level` before it) - (time at the other level before it).
  bool inRun_ = false;
  int64_t runStart_ = 0;
  struct Candidate {
    int64_t score = 0;
    int64_t at = 0;
  };
  Candidate best_[2];
  int64_t before_[2] = {0, 0};  // time at each level inside the run so far
};

}  // namespace lindec::noise
