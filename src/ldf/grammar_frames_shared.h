// What the four frame sections share: the start of a frame's definition,
// the reading of its identifier, and the transition tables every frame
// context is written as.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ldf/database.h"
#include "ldf/grammar.h"
#include "ldf/parser_conversions.h"
#include "ldf/token_kinds.h"
#include "protocol/frame_id.h"

namespace lindec {

// Frame identifiers keep kFrameIdBits; lengths and bit offsets 8.
inline constexpr int kByteBits = 8;

// What the section a definition is read in makes of the frame.
struct FrameSection {
  uint8_t kind;           // FrameKind
  uint8_t checksumModel;  // ChecksumModel; the link pass fills an event-triggered frame's
  uint32_t context;       // the context that reads the definition
};

// Statement start in Frames, Diagnostic_frames and Event_triggered_frames:
// the token names the frame. A frame defined before draws the warning and
// ERR_SKIP. Otherwise the definition starts from an empty frame (what an
// earlier definition that broke off left in it is dropped) with the
// section's kind and checksum model; `record` is the frame, `step` 0 and
// ':' comes next. DataMemory when the frame cannot be added.
StepResult startFrameDefinition(LdfReader* reader, const FrameSection& section);

// The frame that the current statement defines.
inline LdfFrame* currentFrame(const LdfReader* reader) {
  return static_cast<LdfFrame*>(reader->parser.record);
}

// The current token is the frame's identifier: the 6-bit warning outside 0
// to 63, and the low 6 bits added as the frame's identifier from
// generation 0. 0 with DataMemory when the assignment cannot be added.
int readFrameId(LdfReader* reader);

// The current token's value as a byte: the 8-bit warning outside -128 to
// 255, and the low 8 bits.
uint8_t readByte(LdfReader* reader);

}  // namespace lindec
