#include "phy/decode_samples.h"

#include "instance/lin_decoder.h"
#include "phy/layer1_state.h"

namespace lindec {

namespace {

constexpr uint32_t kRecordsPerHeader = 2;

struct Sample {
  int64_t time;
  uint32_t level;
};

// A host may hand over any time at all. The line cannot run backwards, so
// an edge earlier than the edge before it is taken as simultaneous with it;
// and times are held within +-2^60 (36 years in nanoseconds), where every
// difference, bit-time step and sampling-grid position stays exact in 64
// bits.
constexpr int64_t kTimeBound = int64_t{1} << 60;

inline int64_t edgeTime(int64_t time, int64_t previousEdge) {
  if (time > kTimeBound) time = kTimeBound;
  if (time < -kTimeBound) time = -kTimeBound;
  return time < previousEdge ? previousEdge : time;
}

// One eighth of a pulse length: gaps and pulses inside a sync field stay
// below it relative to the break.
inline int64_t eighthOf(int64_t length) {
  return length >> 3;
}

void writeHeaderField(Layer1Record* record, int64_t start, int64_t end, uint32_t kind) {
  record->startTime = start;
  record->endTime = end;
  record->kind = kind;
  record->flags = 0;
  record->value = 0;
}

// The falling-edge period test of a sync candidate with `count` pulses.
// Two bit times lie between the falls of a true sync field's pulses.
bool periodFits(Layer1State* state, int64_t period) {
  if (state->count == 2) {
    state->syncPeriod = period;
    // A divisor of 0 or less allows no deviation at all: no candidate passes.
    int32_t divisor = state->decoder->jitterSyncFieldDiv;
    state->syncTolerance = divisor > 0 ? period / divisor : 0;
    return true;
  }
  int64_t deviation = state->syncPeriod - period;
  if (deviation < 0) deviation = -deviation;
  return deviation < state->syncTolerance;
}

// The break must be longer than 11 bit times as the sync field measures
// them: its five falling edges span eight bit times.
// The products are exact in 64 bits for any real capture; times so far
// apart that they would overflow are compared in long double instead.
bool breakFits(const Layer1State* state, int32_t first, int32_t lastSlot) {
  const int64_t span = state->pulses[lastSlot].fallTime - state->pulses[first].fallTime;
  const int64_t length = state->pulses[state->head].lowLength;
  int64_t spans = 0;
  int64_t lengths = 0;
  if (__builtin_mul_overflow(span, 11, &spans) || __builtin_mul_overflow(length, 8, &lengths)) {
    return 11.0L * span < 8.0L * length;
  }
  return spans < lengths;
}

// Writes the break and sync records, re-measures the bit time and starts
// the ring afresh at the falling edge in `slot`. -1 when two slots are not free.
int32_t confirmHeader(Layer1State* state, int32_t capacity, int32_t first, int32_t slot) {
  if (capacity <= state->written + 1) return -1;
  state->written += kRecordsPerHeader;
  const LowPulse* pulses = state->pulses;
  state->bitTime = (pulses[ringIndex(first + 4)].fallTime - pulses[first].fallTime) >> 3;
  state->sampleOffset = (state->bitTime * 5) >> 3;
  state->halfBit = (state->bitTime * 4) >> 3;
  state->spikeThreshold = state->bitTime >> 5;
  const LowPulse& brk = pulses[state->head];
  writeHeaderField(&state->output[state->written - 2], brk.fallTime, brk.riseTime, KindBreak);
  writeHeaderField(&state->output[state->written - 1], pulses[first].fallTime,
                   pulses[first].riseTime, KindSync);
  state->head = slot;
  state->count = 0;
  state->synced = 1;
  state->bitIndex = 0;
  state->dataKind = KindData;
  return 0;
}

// A falling edge at `now` that starts the open pulse in `slot`.
// Returns -1 when the output is full.
int32_t onFallingEdge(Layer1State* state, int32_t capacity, int64_t now, int32_t slot,
                      int32_t* lastSlot) {
  LowPulse* pulses = state->pulses;
  pulses[slot].fallTime = now;
  if (state->count == 0) return 0;
  int64_t high = now - pulses[*lastSlot].riseTime;
  if (high <= state->spikeThreshold) {
    // A recessive spike: reopen the last pulse, whose fall time stands, so
    // the next rising edge measures it across the spike.
    state->count -= 1;
    *lastSlot = ringIndex(*lastSlot + kPulseRingSize - 1);
    return 0;
  }
  switch (state->count) {
    case 1:
      return 0;  // the break delimiter may have any length
    case 6: {
      int32_t first = ringIndex(state->head + 1);
      if (breakFits(state, first, *lastSlot)) return confirmHeader(state, capacity, first, slot);
      return decodePending(state, capacity);
    }
    default:
      if (high < eighthOf(pulses[state->head].lowLength) &&
          periodFits(state, now - pulses[*lastSlot].fallTime)) {
        return 0;
      }
      return decodePending(state, capacity);
  }
}

// A rising edge at `now` that ends the open pulse in `slot`.
int32_t onRisingEdge(Layer1State* state, int32_t capacity, int64_t now, int32_t slot,
                     int32_t* lastSlot) {
  LowPulse& pulse = state->pulses[slot];
  int64_t low = now - pulse.fallTime;
  // A dominant spike: ignored; the next falling edge overwrites its fall time.
  if (low <= state->spikeThreshold) return 0;
  pulse.riseTime = now;
  pulse.lowLength = low;
  if (state->count >= 1 && low >= eighthOf(state->pulses[state->head].lowLength)) {
    // Too long for a sync-field pulse: release the ring; this pulse becomes
    // the new break candidate.
    if (decodePending(state, capacity) < 0) return -1;
  }
  state->count += 1;
  *lastSlot = slot;
  return 0;
}

void initState(Layer1State* state, LinDecoder* decoder, Layer1Record* output) {
  state->synced = 0;
  state->written = 0;
  state->head = 0;
  state->count = 0;
  state->syncPeriod = 0;
  state->syncTolerance = 0;
  state->spikeThreshold = decoder->maxSpikeTime;
  state->decoder = decoder;
  state->output = output;
  state->dataKind = KindData;
  state->bitIndex = 0;
  state->bitTime = state->sampleOffset = state->halfBit = 0;
  state->byteStart = state->cursor = state->previousCursor = 0;
  state->value = 0;
  state->flags = 0;
}

}  // namespace

int32_t decodeSamples(ProtoHost* host, void* output, int32_t capacity, const void* /*input*/,
                      int32_t sampleCount, void* context) {
  auto* decoder = static_cast<LinDecoder*>(context);
  Layer1State state;
  initState(&state, decoder, static_cast<Layer1Record*>(output));
  useHost(decoder, host);
  if (!loadLdf(decoder)) return -2;

  const GetSampleFn getSample = host->getSample;
  Sample sample{0, 0};
  int32_t index = 0;
  bool anyRead = false;
  // A pulse already dominant when the capture starts is never seen.
  while (index < sampleCount) {
    getSample(host, index++, &sample.time, &sample.level);
    anyRead = true;
    if (sample.level != 0) break;
  }
  if (!anyRead) return 0;
  const int32_t firstWalkIndex = index;

  bool recessive = true;  // the level of the last sample read
  int32_t lastSlot = 0;
  int64_t lastEdge = edgeTime(sample.time, -kTimeBound);
  // The walk runs in blocks of kPollInterval samples; the host is polled
  // before each block after the first.
  for (int32_t blockEnd = index; index < sampleCount;) {
    if (index == blockEnd) {
      if (blockEnd != firstWalkIndex && host->pollCancel(host) != 0) return -2;
      blockEnd = sampleCount - index > static_cast<int32_t>(kPollInterval)
                     ? index + static_cast<int32_t>(kPollInterval)
                     : sampleCount;
    }
    for (; index < blockEnd; ++index) {
      getSample(host, index, &sample.time, &sample.level);
      if ((sample.level != 0) == recessive) continue;
      recessive = sample.level != 0;
      lastEdge = edgeTime(sample.time, lastEdge);
      int32_t slot = ringIndex(state.head + state.count);
      int32_t result = recessive ? onRisingEdge(&state, capacity, lastEdge, slot, &lastSlot)
                                 : onFallingEdge(&state, capacity, lastEdge, slot, &lastSlot);
      if (result < 0) return result;
    }
  }

  // Close the final recessive phase so the sampler sees where it ends.
  if (sample.level != 0) {
    state.pulses[ringIndex(state.head + state.count)].fallTime = edgeTime(sample.time, lastEdge);
  }
  // Bytes that no longer fit are dropped: the records written still stand.
  decodePending(&state, capacity);
  return state.written;
}

}  // namespace lindec
