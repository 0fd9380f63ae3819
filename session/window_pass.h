// One window through the plug-in: a fresh host and decoder instance, the
// prefix that rebuilds the state earlier traffic left, the window, and the
// records of the window alone (the prefix's are hidden).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/decode_pass.h"
#include "host/host.h"
#include "host/plugin_loader.h"
#include "host/transition.h"
#include "session/window_cutter.h"
#include "session/window_source.h"

namespace lindec::session {

// Traffic from one break to the next, kept to be replayed in a later
// window's prefix.
struct Slot {
  int64_t start = 0;
  int64_t end = 0;            // where the next slot begins
  bool restart = false;       // begins at a restart point's break
  bool captureStart = false;  // begins at the capture's first sample
  uint64_t ordinal = 0;       // its place among the stream's slots
  uint64_t lastOrdinal = 0;   // the same for the plain slots it takes in
  std::vector<host::Transition> transitions;
};
using SlotRef = std::shared_ptr<const Slot>;

// The state a window leaves to the next, as the slots that rebuild it: the
// node-configuration exchanges that may have changed an assignment (each
// response with the request it answered) and the latest request, which a
// later response may still answer.
struct Carry {
  std::vector<SlotRef> configuration;
  SlotRef lastRequest;
};

// What every pass shares: the plug-in, the option values to set, the last
// layer to run, and the question asked at every poll (true cancels).
struct PassRecipe {
  host::EntryFn entry = nullptr;
  std::vector<std::pair<std::string, std::string>> options;
  uint32_t lastLayer = UINT32_MAX;
  std::function<bool()> cancelled;
};

struct WindowPass {
  host::EntryFn entry = nullptr;  // the plug-in's, for views of its instance
  std::unique_ptr<host::Host> host;
  std::unique_ptr<WindowSource> samples;
  std::vector<host::LayerResult> results;  // the window's records; the prefix's hidden
  bool started = false;                    // the plug-in created a decoder
  bool passed = false;                     // every layer returned a record count
  std::string error;
  std::vector<int64_t> prefixSlots;  // the starts of the slots the prefix replayed

  const host::LayerResult* layer(uint32_t number) const;
};

// The slots to replay before a window, in time order without repeats:
// the carry's and the `tail` (the last slots before the window).
std::vector<SlotRef> prefixSlots(const Carry& carry, const std::vector<SlotRef>& tail);

// Runs the window with that prefix. A window with a prefix hides every
// record that starts before its first transition. Between two slots that
// did not follow each other on the bus the prefix puts an unanswered
// header at the later slot's bit time: it ends any transport PDU the
// earlier slot left open, as the traffic between them did, and changes
// neither the node configuration nor the bit time the later slot sets.
void runWindowPass(const PassRecipe& recipe, const Window& window,
                   const std::vector<SlotRef>& prefix, WindowPass* pass);

// The slot of `window` that holds time `t`, copied out: from the restart
// point before it (or the window's start) with the plain slots after it
// (window_cutter.h), as a header and its response stay together.
SlotRef slotAt(const Window& window, int64_t t);

// The carry after `window`, whose pass is `pass`, from the carry before it.
Carry carryAfter(const Carry& before, const Window& window, const WindowPass& pass);

// Whether the window's pass ended with a transport PDU still open: its
// consecutive frames may follow in the next window.
bool endsInOpenPdu(const WindowPass& pass);

// Whether the window's pass ended with the decoder at rest: no frame
// waiting for more bytes (a header without its whole response, a run of
// bytes without a header) and no transport PDU open. Bytes that follow
// such an end, however late, cannot change a record of the window.
bool endsSettled(const WindowPass& pass);

// Whether `next`'s prefix decoded the last slot of `window` to the records
// `pass` has for it: the prefix rebuilt the decoder's state.
bool borderAgrees(const Window& window, const WindowPass& pass, const WindowPass& next);

}  // namespace lindec::session
