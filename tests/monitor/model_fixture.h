// Frames for the monitor's model and drawing tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "monitor/seen_frame.h"

namespace lindec::monitor {

// Frame times are in nanoseconds; this converts from milliseconds.
constexpr int64_t kMs = 1'000'000;

inline SeenFrame frameOf(int row, int64_t startMs, std::vector<uint8_t> data, uint8_t flags = 0,
                         std::string name = "") {
  SeenFrame frame;
  frame.row = row;
  frame.start = startMs * kMs;
  frame.data = std::move(data);
  frame.flags = flags;
  // The size comes from the frame because the data parameter has already been moved from. The row
  // number also serves as the identifier.
  frame.faults =
      faults::faultsOf(flags, static_cast<uint8_t>(row), static_cast<uint32_t>(frame.data.size()));
  frame.name = std::move(name);
  return frame;
}

}  // namespace lindec::monitor
