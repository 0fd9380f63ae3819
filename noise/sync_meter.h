// Finds clean sync fields on a raw line: a long dominant break, its
// recessive delimiter, and the sync character 0x55, whose start bit, eight
// data bits and stop bit are ten phases of one bit time each. Only a
// field that no glitch touched shows that pattern, so its bit time is the
// master's, measured without the decoder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "host/transition.h"

namespace lindec::noise {

class SyncMeter {
 public:
  // The next transition of the stream. Answers the bit time in ns (the span
  // from the sync's first falling edge to its fifth, over eight) when a
  // clean sync field ends with it.
  std::optional<double> take(const host::Transition& transition);

 private:
  // The phases a header spans: break, delimiter, then the sync's ten.
  static constexpr size_t kPhases = 12;
  std::array<int64_t, kPhases> lengths_{};  // oldest first, the latest last
  std::array<uint8_t, kPhases> levels_{};
  size_t seen_ = 0;  // completed phases, up to kPhases
  bool any_ = false;
  int64_t phaseStart_ = 0;
  uint8_t phaseLevel_ = 1;
};

}  // namespace lindec::noise
