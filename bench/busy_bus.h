// A busy 19200-baud bus for the benchmarks: frames of two to eight bytes
// with a little inter-frame space, and a hook to lay faults on each.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "synth/waveform_builder.h"

namespace lindec::bench {

inline constexpr double kBitTime19200 = 1e9 / 19200;

// `afterFrame` sees the builder after each frame, with the frame's start.
inline std::vector<host::Transition> busyBus(
    int frames, const std::function<void(synth::WaveformBuilder&, int64_t)>& afterFrame = {}) {
  synth::WaveformBuilder wave(kBitTime19200);
  wave.idle(20);
  for (int i = 0; i < frames; ++i) {
    std::vector<uint8_t> data;
    for (int b = 0; b < 2 + i % 7; ++b)
      data.push_back(static_cast<uint8_t>(i * 31 + b * 7));
    const int64_t start = wave.now();
    wave.frame(static_cast<uint8_t>(i % 60), data, synth::ChecksumModel::Enhanced);
    if (afterFrame) afterFrame(wave, start);
    wave.idle(4 + i % 5);
  }
  return wave.finish(20);
}

}  // namespace lindec::bench
