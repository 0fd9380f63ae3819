// The decode as a stream: transitions are cut into windows (WindowCutter),
// each window runs through a plug-in pass of its own on one of several
// threads (runWindowPass), and the windows are handed on in order.
//
// A window's prefix is taken from earlier *input* (the last two slots
// before it) and from the carry the windows before it left (configuration
// exchanges, the latest request), so window N decodes before window N-1 is
// done. The carry is checked when the windows are put in order: a window
// whose prefix was built on a carry that turned out otherwise (a window
// before it changed the node configuration) is decoded again. A window that
// ends with a transport PDU still open, or whose next window's prefix did
// not decode its last slot as it did itself, takes the next window in and is
// decoded again: output never depends on where the stream was cut.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/transition.h"
#include "session/window_cutter.h"
#include "session/window_pass.h"

namespace lindec::session {

// One window ready to be written.
struct DecodedWindow {
  const Window* window = nullptr;
  WindowPass* pass = nullptr;
  // Global index of each layer's first record in the window (by layer).
  std::array<int64_t, 4> firstIndex{};
  bool first = false;  // window 0
};

class WindowConsumer {
 public:
  virtual ~WindowConsumer() = default;
  // Turns the window into output bytes. Runs on any thread, for several
  // windows at once; the window's host is the one its records came from.
  virtual void format(const DecodedWindow& window, std::string* out) = 0;
  // Takes the output of each window on the engine's thread, in window
  // order. False stops the stream (a write failed).
  virtual bool take(const DecodedWindow& window, std::string& out) = 0;
};

class TaskPool;

// A live input (a pipe or a growing file read as it comes): every frame is
// handed on as soon as it is complete rather than when a window of
// `framesPerWindow` has filled, and the output is still the same as
// decoding the whole stream after the fact. A frame is complete once the
// next header is confirmed (the window is closed at that restart point
// whenever the input has caught up with its source, and the border is
// checked on the next window's first transitions), or once the line has
// been idle for kIdleCutBits of the slowest bit time with the decoder at
// rest (an idle close: the window ends at the stream time). A window the
// decoder did not end at rest (an unanswered header, bytes without a header,
// an open transport PDU) waits for the next window and takes it in.
struct LiveInput {
  bool enabled = false;
  // The time up to which the input has been read: its latest sample,
  // whether or not the level changed, so a quiet line still advances it.
  // Called on the thread that reads, right after each block.
  std::function<int64_t()> streamTime;
  // Whether the input had nothing more waiting after the latest block.
  std::function<bool()> caughtUp;
};

struct EngineOptions {
  PassRecipe recipe;
  CutterOptions cutter;
  unsigned threads = 1;
  // When set, the windows run on this pool (shared by several engines, one
  // per bus) rather than on one of the engine's own with `threads`.
  TaskPool* pool = nullptr;
  // Windows decoded or formatted ahead of the one being written.
  size_t ahead = 4;
  // A window grows by taking in its successors to at most this many
  // transitions; beyond, a border that the prefix could not rebuild stays.
  uint64_t maxMergedTransitions = uint64_t{1} << 24;
  LiveInput live;
};

struct EngineResult {
  bool passed = true;                     // every window's every layer returned a record count
  bool stopped = false;                   // the consumer stopped the stream
  std::string error;                      // the first failing window's
  std::array<int64_t, 4> totals{};        // records handed on, by layer
  std::vector<uint32_t> layers;           // the layers the decoder ran
  std::array<int32_t, 4> failedResult{};  // the failing layer's answer, by layer
  uint64_t windows = 0;
  uint64_t redecoded = 0;  // windows decoded again on the true carry
  uint64_t merged = 0;     // windows taken into the one before
  uint64_t forcedCuts = 0;
  int64_t firstForcedCut = 0;
  // A live input: windows handed on before the next window was complete,
  // at an idle line and on the next window's first transitions.
  uint64_t idleWritten = 0;
  uint64_t earlyWritten = 0;
};

// Reads blocks with `read` (false at the end of the stream) and decodes
// them. The consumer gets every window, the last included, in order. A live
// input's `read` should answer within a fraction of a second even when no
// transition came (an empty block), so that an idle line is noticed.
EngineResult runWindowEngine(const EngineOptions& options,
                             const std::function<bool(std::vector<host::Transition>*)>& read,
                             WindowConsumer& consumer);

}  // namespace lindec::session
