// Without an LDF the decoder stops at layer 1, yet the bus analysis groups
// its fields into frames: a header and the bytes up to the next break. The
// report lists those frames as its table's rows, so that a capture without
// its cluster's LDF still shows every header with its identifier and bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/bus_analysis.h"
#include "lindec/records.h"

namespace lindec::report {

struct Layer1Frames {
  // One record a frame, in the analysis' order; the last byte after the
  // identifier is taken as the checksum, as the analysis takes it.
  std::vector<Layer2Record> records;
  // The bytes of frames with more than eight, which the records point to.
  std::vector<std::vector<uint8_t>> longData;
};

// The records of `frames`, and each frame's index set to its record's.
Layer1Frames framesFromLayer1(std::vector<analysis::FrameTiming>* frames);

}  // namespace lindec::report
