#include "monitor/monitor_loop.h"

#include <chrono>
#include <optional>

#include "monitor/key_bindings.h"
#include "monitor/monitor_draw.h"
#include "monitor/monitor_model.h"
#include "monitor/replay_clock.h"

namespace lindec::monitor {

namespace {

// The longest wait for a key when nothing comes in (highlights age at this
// pace); while frames stream in, the wait between takes and how often the
// screen is redrawn at most; and how long one round takes what waits.
constexpr int kTickMs = 100;
constexpr int kBusyTickMs = 2;
constexpr int64_t kBusyRedrawNs = 50'000'000;
constexpr int64_t kTakeBudgetNs = 40'000'000;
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
  int64_t drawnAt = 0;
  bool redrawAll = true;
  std::vector<FeedBatch> batches;
  for (;;) {
    if (terminal.endingSignal() != 0) return LoopEnd::Interrupted;
    if (!feed.error().empty()) return LoopEnd::FeedFailed;
    // Paused, a replay takes nothing more; live input goes on being counted
    // beneath the frozen screen.
    const bool taking =
        !(setup.realtime && view.paused) && (!setup.realtime || replay.held() < kMaxHeld);
    // Everything waiting is taken, for a while at most, so that a capture
    // decoded faster than it is drawn does not wait for the screen.
    bool busy = false;
    int64_t now = wallNow();
    const int64_t takeUntil = now + kTakeBudgetNs;
    do {
      batches.clear();
      if (taking) feed.poll(&batches, std::chrono::milliseconds(0));
      now = wallNow();
      for (FeedBatch& batch : batches) {
        if (setup.realtime) {
          replay.hold(std::move(batch));
        } else {
          model.take(batch, now);
        }
      }
      busy = busy || !batches.empty();
    } while (!batches.empty() && !setup.realtime && now < takeUntil);
    if (setup.realtime) {
      for (const FeedBatch& batch : replay.due(now))
        model.take(batch, now);
    }

    if (terminal.resized()) redrawAll = true;
    if (redrawAll || !busy || now - drawnAt >= kBusyRedrawNs) {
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
      drawnAt = now;
    }

    const int key = terminal.readKey(busy ? kBusyTickMs : kTickMs);
    if (key == kKeysEnded) return LoopEnd::Quit;
    if (key == kCtrlC) return LoopEnd::Interrupted;
    const std::optional<Command> command = commandOfKey(key);
    if (!command) continue;
    switch (*command) {
      case Command::Quit:
        return LoopEnd::Quit;
      case Command::Pause:
        view.paused = !view.paused;
        if (view.paused) {
          frozen = model;
          replay.pause(wallNow());
        } else {
          frozen.reset();
          replay.resume(wallNow());
        }
        break;
      case Command::ClearCounts:
        model.clearCounts();
        if (frozen) frozen->clearCounts();
        break;
      case Command::ErrorsOnly:
        view.errorsOnly = !view.errorsOnly;
        break;
      case Command::SwitchView:
        view.mode = view.mode == ViewMode::Table ? ViewMode::FrameList : ViewMode::Table;
        break;
    }
  }
}

}  // namespace lindec::monitor
