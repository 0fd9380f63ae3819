// The state of one layer-1 run. It lives only during the run: nothing of it
// survives into the next one.
#pragma once

#include <cstdint>

#include "lindec/records.h"

namespace lindec {

struct LinDecoder;

// One dominant (low) phase of the line.
struct LowPulse {
  int64_t fallTime;   // the falling edge that starts it
  int64_t riseTime;   // the rising edge that ends it
  int64_t lowLength;  // riseTime - fallTime
};

// The ring holds the break candidate, the five dominant pulses of a sync
// field and the open pulse: no more is needed, because a falling edge
// decides the candidate as soon as six pulses are complete.
constexpr int32_t kPulseRingSize = 7;

struct Layer1State {
  uint32_t synced;         // 1 once the run's first sync field is confirmed
  uint32_t dataKind;       // kind given to data-byte records
  uint32_t bitIndex;       // 0 start bit, 1 to 8 data bits, 9 stop bit
  int64_t bitTime;         // measured at the last confirmed sync field
  int64_t sampleOffset;    // 5/8 bit: the sample point in a bit window
  int64_t halfBit;         // 1/2 bit: where the undefined band of a window begins
  int64_t byteStart;       // start of the byte being sampled
  int64_t cursor;          // sampling-grid position
  int64_t previousCursor;  // grid position before the last step
  uint8_t value;           // data bits collected so far
  uint32_t flags;          // Layer1Flags of the byte being sampled
  int64_t spikeThreshold;  // pulses and gaps this short or shorter are spikes
  int64_t syncPeriod;      // first falling-edge period of the sync candidate
  int64_t syncTolerance;   // allowed deviation from syncPeriod
  LinDecoder* decoder;
  Layer1Record* output;
  int32_t written;
  LowPulse pulses[kPulseRingSize];
  int32_t head;   // ring index of the oldest pulse: the break candidate
  int32_t count;  // completed pulses from head on, 0 to 6
};

inline int32_t ringIndex(int32_t index) {
  return index % kPulseRingSize;
}

// Samples the completed pulses into data bytes once a bit time is known
// (and discards them before). Returns 0 when every completed pulse is
// consumed, -1 when a byte was complete but the output had no free slot.
int32_t decodePending(Layer1State* state, int32_t capacity);

}  // namespace lindec
