#include "frame/decode_frames.h"

#include "frame/checksum.h"
#include "frame/complete_frame.h"
#include "frame/frame_assembler.h"
#include "frame/identify_frame.h"
#include "frame/protected_id.h"
#include "instance/lin_decoder.h"
#include "ldf/database.h"

namespace lindec {

namespace {

// What a step answers: go on, or end the run with that result.
constexpr int32_t kGoOn = 0;
constexpr int32_t kFailed = -2;
constexpr uint32_t kHandledKinds = KindData + 1;
constexpr uint32_t kStates = HeaderlessData + 1;

// One step of the state table for the record at `assembler->input`.
using Step = int32_t (*)(LinDecoder* decoder, FrameAssembler* assembler);

void markBitError(FrameAssembler* assembler) {
  if (assembler->input->flags != 0) assembler->output->flags |= PhysicalBitError;
}

int32_t storeDataByte(FrameAssembler* assembler, uint8_t byte) {
  Layer2Record* record = assembler->output;
  const uint16_t count = ++record->dataCount;
  assembler->runningChecksum = addChecksumByte(assembler->runningChecksum, byte);
  if (count <= kInPlaceDataBytes) {
    record->data.bytes[count - 1] = byte;
    return kGoOn;
  }
  return appendCopy(&assembler->overflow, &byte, 1) ? kGoOn : kFailed;
}

void takeChecksumByte(FrameAssembler* assembler, uint8_t byte) {
  Layer2Record* record = assembler->output;
  assembler->checksumTaken = 1;
  record->checksum = byte;
  assembler->runningChecksum = expectedChecksum(assembler->runningChecksum);
  if (assembler->runningChecksum != byte) record->flags |= ChecksumError;
  assembler->state = Idle;
}

int32_t ignore(LinDecoder*, FrameAssembler*) {
  return kGoOn;
}

// Any state, break field: the open record ends; a new header starts.
int32_t onBreak(LinDecoder* decoder, FrameAssembler* assembler) {
  if (!completeFrame(decoder, assembler)) return kFailed;
  assembler->frameStart = assembler->input->startTime;
  assembler->frameEnd = assembler->input->endTime;
  assembler->state = BreakSeen;
  return kGoOn;
}

// BreakSeen, sync field.
int32_t onHeaderSync(LinDecoder*, FrameAssembler* assembler) {
  assembler->frameEnd = assembler->input->endTime;
  assembler->state = SyncSeen;
  return kGoOn;
}

// Any other state, sync field: out of place; an open record stays open.
int32_t onStraySync(LinDecoder*, FrameAssembler* assembler) {
  assembler->state = Idle;
  return kGoOn;
}

// SyncSeen, data byte: the protected identifier.
int32_t onPid(LinDecoder* decoder, FrameAssembler* assembler) {
  assembler->frameEnd = assembler->input->endTime;
  const int32_t begun = beginRecord(assembler);
  if (begun != 1) return begun;
  markBitError(assembler);
  Layer2Record* record = assembler->output;
  const uint8_t pid = assembler->input->value;
  if (!isValidPid(pid)) {
    record->id = pid;
    record->flags |= PidError;
    assembler->state = Idle;
    return kGoOn;
  }
  record->id = pid & kFrameIdMask;
  if (identifyFrame(decoder->database, assembler, pid)) {
    assembler->state = InFrame;
  } else {
    record->flags |= IdUndefined;
    assembler->state = Idle;
  }
  return kGoOn;
}

// InFrame, data byte: a data byte, or the checksum once `length` are in.
int32_t onFrameByte(LinDecoder*, FrameAssembler* assembler) {
  assembler->frameEnd = assembler->input->endTime;
  markBitError(assembler);
  const uint8_t byte = assembler->input->value;
  if (assembler->output->dataCount + 1 > assembler->frame->length) {
    takeChecksumByte(assembler, byte);
    return kGoOn;
  }
  return storeDataByte(assembler, byte);
}

int32_t onHeaderlessByte(LinDecoder* decoder, FrameAssembler* assembler);

// Idle, data byte: the open record ends and a header-less one begins. Also
// where a header-less run that has filled a record goes on.
int32_t onIdleByte(LinDecoder* decoder, FrameAssembler* assembler) {
  if (!completeFrame(decoder, assembler)) return kFailed;
  const int32_t begun = beginRecord(assembler);
  if (begun != 1) return begun;
  assembler->frameStart = assembler->input->startTime;
  assembler->output->flags |= Headerless;
  assembler->state = HeaderlessData;
  return onHeaderlessByte(decoder, assembler);
}

// HeaderlessData, data byte. dataCount is 16 bits wide: a run longer than
// that is closed at kMaxDataCount bytes and goes on in a new header-less
// record, so no byte is lost and no count wraps.
int32_t onHeaderlessByte(LinDecoder* decoder, FrameAssembler* assembler) {
  if (assembler->output->dataCount == kMaxDataCount) return onIdleByte(decoder, assembler);
  assembler->frameEnd = assembler->input->endTime;
  markBitError(assembler);
  return storeDataByte(assembler, assembler->input->value);
}

// The state table, by layer-1 kind and then by state (ORDER AssemblerState).
constexpr Step kStateTable[kHandledKinds][kStates] = {
    // Idle, BreakSeen, SyncSeen, InFrame, HeaderlessData
    {onBreak, onBreak, onBreak, onBreak, onBreak},                       // break field
    {onStraySync, onHeaderSync, onStraySync, onStraySync, onStraySync},  // sync field
    {onIdleByte, ignore, onPid, onFrameByte, onHeaderlessByte},          // data byte
};

int32_t handle(LinDecoder* decoder, FrameAssembler* assembler) {
  const uint32_t kind = assembler->input->kind;
  if (kind >= kHandledKinds) return kGoOn;  // records of other kinds are passed over
  return kStateTable[kind][assembler->state](decoder, assembler);
}

}  // namespace

int32_t decodeFrames(ProtoHost* host, void* output, int32_t capacity, const void* input,
                     int32_t inputCount, void* context) {
  auto* decoder = static_cast<LinDecoder*>(context);
  useHost(decoder, host);
  FrameAssembler assembler;
  if (!initAssembler(&assembler, static_cast<Layer2Record*>(output), capacity, ownerOf(decoder))) {
    return kFailed;
  }
  const auto* first = static_cast<const Layer1Record*>(input);
  const Layer1Record* end = first + (inputCount > 0 ? inputCount : 0);
  // The first frame starts at the first break: what comes before it is dropped.
  assembler.input = first;
  while (assembler.input != end && assembler.input->kind != KindBreak)
    ++assembler.input;

  for (uint32_t sincePoll = 0; assembler.input != end; ++assembler.input, ++sincePoll) {
    if (sincePoll == kPollInterval) {
      if (host->pollCancel(host) != 0) return kFailed;
      sincePoll = 0;
    }
    const int32_t result = handle(decoder, &assembler);
    if (result != kGoOn) return result;
  }
  if (!completeFrame(decoder, &assembler)) return kFailed;
  return assembler.recordCount;
}

}  // namespace lindec
