// Cuts a stream of transitions into windows that the decoder can run one
// by one: each window but the first begins at a break where the decoder
// starts afresh (BreakFinder), so that no window splits a frame, a header
// from its response, or bytes the decoder would join.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/transition.h"
#include "session/break_finder.h"

namespace lindec::session {

struct Window {
  uint64_t number = 0;
  // From the window's first break (the capture's first sample for window 0)
  // up to the last transition before the next window's first break.
  std::vector<host::Transition> transitions;
  // Where its slots begin: the first transition's time, then each later
  // restart point's break. A slot is the traffic from one break to the
  // next; the prefix of a later window replays whole slots.
  std::vector<int64_t> slotStarts;
  // The time of the next window's first transition; none for the last.
  std::optional<int64_t> end;
  // The window was cut where the bus never went idle (the bound): its
  // first frames may decode otherwise than in one pass.
  bool forced = false;
};

struct CutterOptions {
  BreakFinderOptions breaks;
  // Restart points per window; 0 puts the whole stream in one window.
  uint64_t framesPerWindow = 0;
  // A window grows to at most this many transitions when no restart point
  // comes: it is then cut at its last restart point, or, on a bus that
  // never goes idle, at its last falling edge (a forced cut).
  uint64_t maxTransitions = uint64_t{1} << 22;
};

class WindowCutter {
 public:
  explicit WindowCutter(CutterOptions options);

  // Takes the next transitions; the windows they complete are appended to
  // *ready, in order.
  void feed(std::span<const host::Transition> block, std::vector<Window>* ready);
  // The stream ended: the window in progress is the last.
  void finish(std::vector<Window>* ready);

 private:
  void close(size_t at, bool forced, std::vector<Window>* ready);

  CutterOptions options_;
  BreakFinder finder_;
  Window current_;
  std::vector<size_t> slotIndexes_;  // current_.slotStarts' places in current_.transitions
  uint64_t consumed_ = 0;            // stream index of current_.transitions[0]
  size_t lastFall_ = 0;              // index in current_ of its latest falling edge
  bool any_ = false;
};

}  // namespace lindec::session
