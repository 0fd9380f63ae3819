// Byte sampling: a UART character of one start bit, eight data bits (least
// significant first) and a stop bit, sampled at 5/8 of every bit window on
// a grid anchored at the start bit's falling edge. The grid never
// re-anchors within a byte, so a byte always spans exactly ten bit times.
#include "phy/layer1_state.h"

namespace lindec {

namespace {

constexpr uint32_t kStopBitIndex = 9;

// The byte being finished and where its stop window ended.
struct ByteEnd {
  bool complete = false;
  int64_t time = 0;
};

void endByte(Layer1State* state, ByteEnd* end) {
  end->complete = true;
  end->time = state->cursor;
}

void setValueBit(Layer1State* state) {
  state->value = static_cast<uint8_t>(state->value | (1u << (state->bitIndex - 1)));
}

// Writes the finished byte at the next free slot; -1 when there is none.
int32_t emitByte(Layer1State* state, int32_t capacity, const ByteEnd& end) {
  if (capacity <= state->written) return -1;
  Layer1Record* record = &state->output[state->written++];
  record->startTime = state->byteStart;
  record->endTime = end.time;
  record->kind = state->dataKind;
  record->flags = state->flags;
  record->value = state->value;
  return 0;
}

// The dominant phase of a pulse that ends at `rise`: whole windows first,
// then the window in which the phase ends.
void sampleDominant(Layer1State* state, int64_t rise, ByteEnd* end) {
  state->previousCursor = state->cursor;
  state->cursor += state->bitTime;
  while (state->cursor < rise) {
    if (state->bitIndex == kStopBitIndex) {
      state->flags |= StopBitError;
      endByte(state, end);
      break;
    }
    state->bitIndex += 1;  // a 0 bit, or the start bit
    state->previousCursor = state->cursor;
    state->cursor += state->bitTime;
  }
  state->cursor = state->previousCursor;
  if (state->flags & StopBitError) return;

  int64_t windowStart = state->cursor;
  bool sampledDominant = windowStart + state->sampleOffset < rise;
  bool undefined = !sampledDominant && windowStart + state->halfBit < rise;
  if (!sampledDominant && !undefined) return;  // the window belongs to the recessive phase
  state->cursor += state->bitTime;
  if (state->bitIndex == kStopBitIndex) {
    state->flags |= StopBitError;
    endByte(state, end);
  }
  if (undefined) state->flags |= UndefinedBitValue;
  state->bitIndex += 1;
}

// The recessive phase from the pulse's rise to `nextFall`.
void sampleRecessive(Layer1State* state, int64_t nextFall, ByteEnd* end) {
  state->previousCursor = state->cursor;
  state->cursor += state->bitTime;
  while (state->cursor < nextFall) {
    if (state->bitIndex == kStopBitIndex) {
      state->bitIndex = 0;
      endByte(state, end);
      break;
    }
    if (state->bitIndex != 0) setValueBit(state);
    state->bitIndex += 1;
    state->previousCursor = state->cursor;
    state->cursor += state->bitTime;
  }
  state->cursor = state->previousCursor;
  if (state->bitIndex == 0) return;

  int64_t windowStart = state->cursor;
  if (windowStart + state->sampleOffset < nextFall) {
    state->cursor += state->bitTime;
    if (state->bitIndex == kStopBitIndex) {
      state->bitIndex = 0;
      endByte(state, end);
    } else {
      setValueBit(state);
      state->bitIndex += 1;
    }
  } else if (windowStart + state->halfBit < nextFall) {
    state->cursor += state->bitTime;
    if (state->bitIndex == kStopBitIndex) {
      state->flags |= StopBitError;
      state->bitIndex = 0;
      endByte(state, end);
    } else {
      state->bitIndex += 1;  // undefined, counted as 0
    }
    state->flags |= UndefinedBitValue;
  }
  // Otherwise the window belongs to the next dominant phase.
}

}  // namespace

int32_t decodePending(Layer1State* state, int32_t capacity) {
  if (state->synced == 0) {
    state->head = ringIndex(state->head + state->count);
    state->count = 0;
    return 0;
  }
  int32_t p = state->head;
  while (state->count > 0) {
    const LowPulse& pulse = state->pulses[p];
    int32_t next = ringIndex(p + 1);
    if (state->bitIndex == 0) {
      state->cursor = state->byteStart = pulse.fallTime;
      state->value = 0;
      state->flags = 0;
    }
    ByteEnd end;
    sampleDominant(state, pulse.riseTime, &end);
    if (state->flags & StopBitError) {
      // A dominant stop bit ends the byte at once; the rest of this pulse
      // and its recessive phase are not examined.
      state->bitIndex = 0;
    } else {
      sampleRecessive(state, state->pulses[next].fallTime, &end);
    }
    // A pulse that ends before half a bit with the next fall in the same
    // window never reached a sample point: it was no start bit, so nothing
    // is emitted for it.
    if (end.complete && emitByte(state, capacity, end) < 0) {
      state->head = p;
      return -1;
    }
    state->count -= 1;
    p = next;
  }
  state->head = p;
  return 0;
}

}  // namespace lindec
