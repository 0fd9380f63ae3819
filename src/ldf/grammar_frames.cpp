// Frames {
//   <frame_name> : <frame_id>, <published_by>, <frame_size> {
//     <signal_name>, <signal_offset>;
//   }
// }
// Diagnostic_frames {
//   <frame_name> : <frame_id> {
//     <signal_name>, <signal_offset>;
//   }
// }
#include "ldf/grammar_frames.h"
#include "ldf/database_lookup.h"
#include "ldf/grammar_frames_shared.h"
#include "ldf/tokenizer.h"

namespace lindec {

namespace {

constexpr FrameSection kUnconditionalSection = {Unconditional, ChecksumEnhanced, CtxFrameDef};
constexpr FrameSection kDiagnosticSection = {Diagnostic, ChecksumClassic, CtxDiagnosticFrameDef};

// Diagnostic frames always carry eight bytes.
constexpr uint8_t kDiagnosticFrameLength = 8;

// The length of a frame whose size is left out, by bits 4 and 5 of its
// identifier: 0x00 to 0x1F 2 bytes, 0x20 to 0x2F 4, 0x30 to 0x3F 8.
constexpr uint32_t kLengthIdShift = 4;
constexpr uint8_t kLengthByIdBits[] = {2, 2, 4, 8};
static_assert(sizeof(kLengthByIdBits) == (kFrameIdMask >> kLengthIdShift) + 1);

// Steps of an unconditional frame's statement.
enum UnconditionalStep : uint32_t {
  StepFrameId = 0,
  StepPublisher = 1,
  StepSize = 2,
  StepBlock = 3,
};

int readUnconditionalId(LdfReader* reader) {
  if (!readFrameId(reader)) return 0;
  reader->parser.step = StepPublisher;
  return 1;
}

// The publisher is stored as the node that stands for it on the bus. Below
// language version 2.1 the size may be left out: the '{' may follow.
int readPublisher(LdfReader* reader) {
  char name[kNameFieldSize];
  copyTokenText(reader, name, kNameTextLimit);
  uint32_t node = 0;
  if (!findOrAddNode(reader->database, name, &node)) return failForMemory(reader);
  currentFrame(reader)->publisher = resolveLogicalNode(reader->database, node);
  reader->parser.step = StepSize;
  if (!isVersion21OrLater(reader->database->languageVersion)) reader->parser.expected |= TK_LBRACE;
  return 1;
}

int readSize(LdfReader* reader) {
  currentFrame(reader)->length = readByte(reader);
  reader->parser.step = StepBlock;
  return 1;
}

// <frame_name> : <frame_id>, <published_by> [, <frame_size>] {
// (the size only below language version 2.1)
constexpr Transition kUnconditionalFrame[] = {
    {kAnyStep, TK_COLON, nullptr, kSameStep, kNumberKinds},
    {StepFrameId, TK_NUMBER, readUnconditionalId, kSameStep, TK_COMMA},
    {StepPublisher, TK_COMMA, nullptr, kSameStep, TK_IDENTIFIER},
    {StepPublisher, TK_IDENTIFIER, readPublisher, kSameStep, TK_COMMA},
    {StepSize, TK_COMMA, nullptr, kSameStep, kNumberKinds},
    {StepSize, TK_NUMBER, readSize, kSameStep, TK_LBRACE},
};

int readDiagnosticId(LdfReader* reader) {
  if (!readFrameId(reader)) return 0;
  currentFrame(reader)->length = kDiagnosticFrameLength;
  reader->parser.step = 1;
  return 1;
}

// <frame_name> : <frame_id> {
constexpr Transition kDiagnosticFrame[] = {
    {kAnyStep, TK_COLON, nullptr, kSameStep, kNumberKinds},
    {0, TK_NUMBER, readDiagnosticId, kSameStep, TK_LBRACE},
};

int readBitOffset(LdfReader* reader) {
  static_cast<FrameEntry*>(reader->parser.subRecord)->bitOffset = readByte(reader);
  return 1;
}

// <signal_name>, <signal_offset>;
constexpr Transition kFrameSignal[] = {
    {kAnyStep, TK_COMMA, nullptr, kSameStep, kNumberKinds},
    {kAnyStep, TK_NUMBER, readBitOffset, kSameStep, TK_SEMICOLON},
};

// A signal's name in a frame block: one more entry, in file order.
StepResult startSignalEntry(LdfReader* reader, uint32_t entryContext) {
  ParserState& parser = reader->parser;
  if (!(parser.found & TK_IDENTIFIER)) return reject(reader, ERR_UNEXPECTED);
  char name[kNameFieldSize];
  copyTokenText(reader, name, kNameTextLimit);
  uint32_t signal = 0;
  if (!findOrAddSignal(reader->database, name, &signal)) return rejectForMemory(reader);
  auto* entry = static_cast<FrameEntry*>(append(&currentFrame(reader)->entries, 1));
  if (entry == nullptr) return rejectForMemory(reader);
  initFrameEntry(entry);
  entry->index = signal;
  parser.subRecord = entry;
  parser.context = entryContext;
  return accept(reader, TK_COMMA);
}

}  // namespace

StepResult startUnconditionalFrame(LdfReader* reader) {
  return startFrameDefinition(reader, kUnconditionalSection);
}

StepResult continueUnconditionalFrame(LdfReader* reader, uint32_t kind) {
  return applyTransition(reader, kind, kUnconditionalFrame);
}

void openUnconditionalFrameBlock(LdfReader* reader) {
  if (reader->parser.step != StepSize) return;
  LdfFrame* frame = currentFrame(reader);
  const auto* first = elementAt<FrameIdAssignment>(&frame->idAssignments, 0);
  if (first != nullptr)
    frame->length = kLengthByIdBits[(first->id & kFrameIdMask) >> kLengthIdShift];
  reader->parser.step = StepBlock;
}

StepResult startDiagnosticFrame(LdfReader* reader) {
  return startFrameDefinition(reader, kDiagnosticSection);
}

StepResult continueDiagnosticFrame(LdfReader* reader, uint32_t kind) {
  return applyTransition(reader, kind, kDiagnosticFrame);
}

StepResult startFrameSignal(LdfReader* reader) {
  return startSignalEntry(reader, CtxFrameSignals);
}

StepResult startDiagnosticFrameSignal(LdfReader* reader) {
  return startSignalEntry(reader, CtxDiagnosticFrameSignals);
}

StepResult continueFrameSignal(LdfReader* reader, uint32_t kind) {
  return applyTransition(reader, kind, kFrameSignal);
}

void closeFrameBlock(LdfReader* reader) {
  currentFrame(reader)->defined = 1;
}

}  // namespace lindec
