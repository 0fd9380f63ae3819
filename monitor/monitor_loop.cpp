#include "monitor/monitor_loop.h"

#include <chrono>
#include <optional>

#include "monitor/monitor_draw.h"
#include "monitor/monitor_model.h"
#include "monitor/replay_clock.h"

namespace lindec::monitor {

namespace {

// How often the screen is redrawn at most, and the longest wait for a key.
constexpr int kTickMs = 100;
// Batches the replay holds before it stops taking more from the feed (the
// feed's bound then holds the decode back).
constexpr size_t kMaxHeld = 16;
constexpr int kCtrlC = 3;

int64_t wallNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string statusOf(const LoopSetup& setup, bool ended, bool holding) {
  if (ended && !holding) return setup.live ? "input ended" : "end of capture";
  if (setup.realtime) return "replaying at bus pace";
  return setup.live ? "live" : "decoding";
}

}  // namespace

LoopEnd runMonitor(TerminalSession& terminal, FrameFeed& feed, const LoopSetup& setup) {
  MonitorModel model(setup.busNames);
  std::optional<MonitorModel> frozen;  // what the screen shows while paused
  ViewState view;
  ReplayClock replay(model.buses().size());
  std::string shown;
  bool redrawAll = true;
  std::vector<FeedBatch> batches;
  for (;;) {
    if (terminal.endingSignal() != 0) return LoopEnd::Interrupted;
    if (!feed.error().empty()) return LoopEnd::FeedFailed;
    // Paused, a replay takes nothing more; live input goes on being counted
    // beneath the frozen screen.
    const bool taking =
        !(setup.realtime && view.paused) && (!setup.realtime || replay.held() < kMaxHeld);
    batches.clear();
    if (taking) feed.poll(&batches, std::chrono::milliseconds(0));
    const int64_t now = wallNow();
    for (FeedBatch& batch : batches) {
      if (setup.realtime) {
        replay.hold(std::move(batch));
      } else {
        model.take(batch, now);
      }
    }
    if (setup.realtime) {
      for (const FeedBatch& batch : replay.due(now))
        model.take(batch, now);
    }

    if (terminal.resized()) redrawAll = true;
    size_t width = 0, height = 0;
    terminal.size(&width, &height);
    view.status = statusOf(setup, feed.ended(), replay.held() > 0);
    const std::string screen = drawScreen(frozen ? *frozen : model, view, width, height, now);
    if (redrawAll || screen != shown) {
      if (redrawAll) terminal.write("\x1b[2J");
      terminal.write(screen);
      shown = screen;
      redrawAll = false;
    }

    const int key = terminal.readKey(kTickMs);
    switch (key) {
      case kKeysEnded:
        return LoopEnd::Quit;
      case kCtrlC:
        return LoopEnd::Interrupted;
      case 'q':
      case 'Q':
        return LoopEnd::Quit;
      case 'p':
      case 'P':
        view.paused = !view.paused;
        if (view.paused) {
          frozen = model;
          replay.pause(wallNow());
        } else {
          frozen.reset();
          replay.resume(wallNow());
        }
        break;
      case 'c':
      case 'C':
        model.clearCounts();
        if (frozen) frozen->clearCounts();
        break;
      case 'e':
      case 'E':
        view.errorsOnly = !view.errorsOnly;
        break;
      case 's':
      case 'S':
        view.mode = view.mode == ViewMode::Table ? ViewMode::FrameList : ViewMode::Table;
        break;
      default:
        break;
    }
  }
}

}  // namespace lindec::monitor
