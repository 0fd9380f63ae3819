// The layer-1 fuzz input: three option bytes, then transitions of four
// bytes each (a signed 24-bit time step, scaled by the third option byte,
// and a level). The seed maker writes real captures in the same form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/transition.h"

namespace lindec::fuzz {

struct Layer1Input {
  int64_t maxSpikeTime = 0;
  int32_t jitterSyncFieldDiv = 0;
  std::vector<host::Transition> transitions;
};

constexpr size_t kLayer1HeaderSize = 3;
constexpr size_t kLayer1EntrySize = 4;

inline Layer1Input parseLayer1Input(const uint8_t* data, size_t size) {
  Layer1Input input;
  if (size < kLayer1HeaderSize) return input;
  // Spike lengths from -8 to 119 times 200 ns; divisors from -8 to 119.
  input.maxSpikeTime = (static_cast<int64_t>(data[0] & 0x7F) - 8) * 200;
  input.jitterSyncFieldDiv = static_cast<int32_t>(data[1] & 0x7F) - 8;
  const unsigned shift = data[2] & 63;
  uint64_t time = 0;  // wraps freely: every 64-bit time can be reached
  for (size_t i = kLayer1HeaderSize; i + kLayer1EntrySize <= size; i += kLayer1EntrySize) {
    uint32_t raw = data[i] | (uint32_t{data[i + 1]} << 8) | (uint32_t{data[i + 2]} << 16);
    int64_t step = static_cast<int64_t>(raw ^ 0x800000u) - 0x800000;  // sign-extended
    time += static_cast<uint64_t>(step) << shift;
    input.transitions.push_back(
        {static_cast<int64_t>(time), static_cast<uint8_t>(data[i + 3] & 1)});
  }
  return input;
}

// The same input made into a list a capture reader could give: times from
// 0 that strictly increase (a step that does not is made positive, all of
// them below 2^40 ns and the sum below 2^62), the level changing at every
// transition but the last. What the commands above layer 1 are handed;
// layer 1 itself takes any list. Seeds from real captures keep their timing.
inline Layer1Input readerLikeInput(const uint8_t* data, size_t size) {
  Layer1Input input = parseLayer1Input(data, size);
  std::vector<host::Transition> list;
  constexpr uint64_t kStepLimit = uint64_t{1} << 40;
  constexpr int64_t kLimit = int64_t{1} << 62;
  uint64_t before = 0;
  for (size_t i = 0; i < input.transitions.size(); ++i) {
    const host::Transition& t = input.transitions[i];
    const uint64_t raw = static_cast<uint64_t>(t.time);
    const uint64_t difference = raw - before;  // wraps: a step back is a large one
    before = raw;
    if (!list.empty() && list.back().level == t.level && i + 1 < input.transitions.size()) continue;
    if (list.empty()) {
      list.push_back({0, t.level});
      continue;
    }
    const auto step = static_cast<int64_t>(1 + (difference - 1) % kStepLimit);
    if (list.back().time >= kLimit - step) break;
    list.push_back({list.back().time + step, t.level});
  }
  input.transitions = std::move(list);
  return input;
}

}  // namespace lindec::fuzz
