// What the monitor shows of the bus: each frame as it was seen, already
// named and with its signals as text, and the bus-wide figures, handed from
// the decode to the view in batches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "faults/frame_faults.h"

namespace lindec::monitor {

// Rows are kept by identifier; bytes that came without a header have a row
// of their own after the 64 identifiers.
inline constexpr int kHeaderlessRow = 64;

struct ShownSignal {
  std::string name;
  std::string value;  // the logical text, or the physical value with its unit
};

struct SeenFrame {
  int64_t start = 0;  // bus time of the break, ns
  int row = 0;        // the identifier (parity errors: the six bits received), or kHeaderlessRow
  uint8_t flags = 0;  // Layer2Flags
  faults::FaultSet faults = 0;  // what the views count as its faults
  std::string name;             // the LDF's name, or empty
  std::vector<uint8_t> data;
  std::vector<ShownSignal> signals;
};

// The bus as a whole, measured by the bus analysis over everything so far.
struct BusFigures {
  double load = 0;  // share of bus time the frames took, 0 to 1
  uint64_t wakeUps = 0;
  uint64_t sleeps = 0;
  uint64_t goToSleeps = 0;
};

// One decode window's worth of one bus.
struct FeedBatch {
  size_t bus = 0;
  std::vector<SeenFrame> frames;  // in time order
  std::optional<BusFigures> figures;
  int64_t busTime = 0;  // the latest bus time the window reached
  // The first window's: lines of the LDF's load that are errors or
  // warnings, which the command says once the view has gone.
  size_t ldfComplaints = 0;
};

}  // namespace lindec::monitor
