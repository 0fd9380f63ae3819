// The frames of a bus's decoded windows, handed to the monitor's queue in
// window order: the window engine's consumer for one bus. Each frame is
// named and its signals valued through the window's own decoder instance,
// and the bus analysis runs along for the figures of the bus line.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/bus_accumulator.h"
#include "monitor/frame_feed.h"
#include "session/window_engine.h"

namespace lindec::monitor {

// The frames of one window's pass, in time order: one per layer-2 record,
// named through its layer-3 item or the LDF, its signals as text.
std::vector<SeenFrame> seenFramesOf(const session::WindowPass& pass);

class WindowFrames final : public session::WindowConsumer {
 public:
  WindowFrames(size_t bus, FrameQueue& queue, analysis::AnalysisSetup setup)
      : bus_(bus), queue_(queue), figures_(std::move(setup)) {}

  // The frames are taken out in order, in take().
  void format(const session::DecodedWindow&, std::string*) override {}
  // False once the view has closed, which stops the stream.
  bool take(const session::DecodedWindow& window, std::string& out) override;
  // The first window's log (the LDF's messages), once it came: the view
  // has the terminal, so the command says them after it.
  std::vector<std::string> firstLog() const;

 private:
  mutable std::mutex logMutex_;
  std::vector<std::string> firstLog_;
  bool logged_ = false;
  size_t bus_;
  FrameQueue& queue_;
  analysis::BusAccumulator figures_;
};

}  // namespace lindec::monitor
