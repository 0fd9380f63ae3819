#include "frame/complete_frame.h"

#include <cstring>

#include "frame/event_triggered.h"
#include "frame/node_configuration.h"
#include "instance/lin_decoder.h"
#include "ldf/database.h"

namespace lindec {

namespace {

// Records with these flags name no frame, so there is nothing to check.
constexpr uint8_t kUnidentified = Headerless | IdUndefined | PidError;

// Moves all data bytes of a long record into one host array that the data
// area then points at. 0 when the host has no memory for it.
int moveDataToArray(LinDecoder* decoder, FrameAssembler* assembler, Layer2Record* record) {
  const uint32_t count = record->dataCount;
  auto* array = static_cast<uint8_t*>(allocateThrough(ownerOf(decoder), count));
  if (array == nullptr) return 0;
  std::memcpy(array, record->data.bytes, kInPlaceDataBytes);
  copyOut(&assembler->overflow, array + kInPlaceDataBytes, 0, count - kInPlaceDataBytes);
  record->data.slot = 0;
  record->data.array = array;
  return 1;
}

// Incomplete, or the check of the frame's kind. 0 when memory ran out.
int checkFrame(LinDecoder* decoder, FrameAssembler* assembler, Layer2Record* record) {
  const LdfFrame* frame = assembler->frame;
  // Only a node whose signals changed answers an event-triggered header, so
  // a header that no byte follows is an empty slot: complete as it is, with
  // no response to check. A response that began and broke off is not.
  if (frame->kind == EventTriggered && record->dataCount == 0 && assembler->checksumTaken == 0) {
    return 1;
  }
  if (record->dataCount < frame->length || assembler->checksumTaken == 0) {
    record->flags |= Incomplete;
    return 1;
  }
  switch (frame->kind) {
    case Diagnostic:
      // Tracking may add identifier assignments: lookups must scan afresh.
      forgetFrameIds(&assembler->frameIds);
      return trackNodeConfiguration(decoder, assembler);
    case EventTriggered:
      checkEventTriggered(decoder->database, frame, record);
      return 1;
    default:
      return 1;  // unconditional and sporadic frames: length and checksum only
  }
}

}  // namespace

int completeFrame(LinDecoder* decoder, FrameAssembler* assembler) {
  if (assembler->recordOpen == 0) return 1;
  Layer2Record* record = assembler->output;
  record->startTime = assembler->frameStart;
  record->endTime = assembler->frameEnd;
  if (record->dataCount > kInPlaceDataBytes && !moveDataToArray(decoder, assembler, record)) {
    return 0;
  }
  // An identified frame always has its frame set; the test keeps a record
  // that somehow lacks one from being read through a null frame.
  if ((record->flags & kUnidentified) == 0 && assembler->frame != nullptr &&
      !checkFrame(decoder, assembler, record)) {
    return 0;
  }
  clear(&assembler->overflow);
  assembler->recordOpen = 0;
  return 1;
}

}  // namespace lindec
