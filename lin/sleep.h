// How a cluster goes to sleep and wakes up.
#pragma once

#include <cstdint>
#include <span>

namespace lindec::lin {

// A wake-up pulse holds the line dominant for 250 us to 5 ms.
inline constexpr int64_t kWakeUpMinNs = 250'000;
inline constexpr int64_t kWakeUpMaxNs = 5'000'000;
// After four seconds without traffic the bus is asleep.
inline constexpr int64_t kBusSleepNs = 4'000'000'000;

// The first data byte of the go-to-sleep command, sent as a master request.
inline constexpr uint8_t kGoToSleepByte = 0x00;

// Whether a frame is the go-to-sleep command the slaves act on: a master
// request with a header and a good parity whose response came whole, with
// no framing or checksum error, and begins with kGoToSleepByte. `flags` are
// the frame's Layer2Flags and `data` the response's data bytes as the
// frame's record holds them (none for a header nobody answered).
bool isGoToSleep(uint8_t id, uint8_t flags, std::span<const uint8_t> data);

}  // namespace lindec::lin
