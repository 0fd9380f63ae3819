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
  // A live stream only. `idle`: closed while the line was quiet, before the
  // next window's first transition was read; `end` is then the stream time
  // of the close. `following`: the next window's first transitions as read
  // when this one was closed, from its first break through the identifier's
  // start bit that confirmed it, so the border can be checked before the
  // next window is complete.
  bool idle = false;
  std::vector<host::Transition> following;
  // The ordinal of the window's first slot in the stream: slots whose
  // ordinals follow each other were neighbours on the bus.
  uint64_t firstSlot = 0;
  // The starts of its slots that do not begin at a restart point: after an
  // idle close, the next window begins at whatever the line does next.
  std::vector<int64_t> plainSlots;
};

// Whether the window's slot that starts at `start` is a plain one.
inline bool isPlainSlot(const Window& window, int64_t start) {
  for (int64_t plain : window.plainSlots)
    if (plain == start) return true;
  return false;
}

struct CutterOptions {
  BreakFinderOptions breaks;
  // Restart points per window; 0 puts the whole stream in one window.
  uint64_t framesPerWindow = 0;
  // A window grows to at most this many transitions when no restart point
  // comes: it is then cut at its last restart point, or, on a bus that
  // never goes idle, at its last falling edge (a forced cut).
  uint64_t maxTransitions = uint64_t{1} << 22;
  // A live stream: windows are also closed as soon as the frames in them
  // are complete (closeAtLastRestart, closeIdle).
  bool live = false;
};

// A live stream's line counts as idle once it has been recessive for this
// many of the slowest bit times the bus has shown: longer than the longest
// frame (a header and eight data bytes and a checksum, 124 bits, stretched
// by the 40 % a frame may take) with margin. Stream time, not wall time.
inline constexpr int64_t kIdleCutBits = 200;

class WindowCutter {
 public:
  explicit WindowCutter(CutterOptions options);

  // Takes the next transitions; the windows they complete are appended to
  // *ready, in order.
  void feed(std::span<const host::Transition> block, std::vector<Window>* ready);
  // The stream ended: the window in progress is the last.
  void finish(std::vector<Window>* ready);

  // A live stream that has caught up with its source: the window in
  // progress is closed at its last restart point, so every frame before
  // the latest confirmed header goes out. Nothing when it has none.
  void closeAtLastRestart(std::vector<Window>* ready);
  // A live stream read up to `now` (its latest sample, changed or not):
  // when the line has been idle for kIdleCutBits and the decoder's pulse
  // ring is quiet (BreakFinder::quiet), the window in progress is closed
  // there as an idle window. Whether it was.
  bool closeIdle(int64_t now, std::vector<Window>* ready);

 private:
  void close(size_t at, bool forced, std::vector<Window>* ready);
  // The window in progress ends; the next one begins empty at slot `firstSlot`.
  void handOver(Window next, std::vector<Window>* ready);

  CutterOptions options_;
  BreakFinder finder_;
  Window current_;
  std::vector<size_t> slotIndexes_;  // current_.slotStarts' places in current_.transitions
  uint64_t consumed_ = 0;            // stream index of current_.transitions[0]
  size_t lastFall_ = 0;              // index in current_ of its latest falling edge
  bool afterIdle_ = false;           // current_ follows an idle close
};

}  // namespace lindec::session
