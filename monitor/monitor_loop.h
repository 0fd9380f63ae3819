// The monitor's run: frames from the feed into the model (at their bus
// pace when replaying), keys into the view, the screen redrawn as things
// change and as highlights age, until a key, a signal or an error ends it.
#pragma once

#include <string>
#include <vector>

#include "monitor/frame_feed.h"
#include "monitor/terminal_session.h"

namespace lindec::monitor {

struct LoopSetup {
  std::vector<std::string> busNames;  // one empty name for a single bus
  bool realtime = false;              // pace a finished capture at its bus time
  bool live = false;                  // the input does not end (a pipe)
};

enum class LoopEnd {
  Quit,         // q, or the key input closed
  Interrupted,  // Ctrl-C or a signal that ends the process
  FeedFailed,   // the feed's error() says why
};

LoopEnd runMonitor(TerminalSession& terminal, FrameFeed& feed, const LoopSetup& setup);

}  // namespace lindec::monitor
