// Frames made of other frames: a sporadic frame lists the frames that may
// take its slot, an event-triggered frame the frames that may answer its
// header.
//
// Sporadic_frames {
//   <sporadic_frame_name> : <frame_name> [, <frame_name>]* ;
// }
// Event_triggered_frames {
//   <event_trig_frm_name> : <frame_id> [, <frame_name>]* ;              (below 2.1)
//   <event_trig_frm_name> : <collision_resolving_schedule_table>,
//                           <frame_id> [, <frame_name>]* ;              (2.1 and later)
// }
#include "ldf/database_lookup.h"
#include "ldf/grammar_frames.h"
#include "ldf/grammar_frames_shared.h"
#include "ldf/tokenizer.h"

namespace lindec {

namespace {

constexpr FrameSection kEventTriggeredSection = {EventTriggered, ChecksumUnset,
                                                 CtxEventTriggeredFrameDef};

// The frame named by the current token; 0 with DataMemory when it cannot be
// added.
int findOrAddNamedFrame(LdfReader* reader, uint32_t* index) {
  char name[kNameFieldSize];
  copyTokenText(reader, name, kNameTextLimit);
  if (!findOrAddFrame(reader->database, name, index)) return failForMemory(reader);
  return 1;
}

// A listed frame becomes sporadic. A frame defined as diagnostic or
// event-triggered keeps its kind: its entries are not signals placed in it,
// and reading them as such would misplace signals and lose the frame's
// associated frames.
int markSporadic(LdfReader* reader) {
  uint32_t index = 0;
  if (!findOrAddNamedFrame(reader, &index)) return 0;
  LdfFrame* frame = getFrame(reader->database, index);
  if (frame->kind != EventTriggered && frame->kind != Diagnostic) frame->kind = Sporadic;
  return 1;
}

// <sporadic_frame_name> : <frame_name> [, <frame_name>]* ;
constexpr Transition kSporadicFrame[] = {
    {kAnyStep, TK_COLON, nullptr, kSameStep, TK_IDENTIFIER},
    {kAnyStep, TK_IDENTIFIER, markSporadic, kSameStep, TK_COMMA | TK_SEMICOLON},
    {kAnyStep, TK_COMMA, nullptr, kSameStep, TK_IDENTIFIER},
};

// Steps of an event-triggered frame's statement.
enum EventTriggeredStep : uint32_t {
  StepScheduleTable = 0,
  StepEventId = 1,
  StepAssociated = 2,
};

// Below language version 2.1 the identifier follows the ':' at once.
int readEventColon(LdfReader* reader) {
  if (isVersion21OrLater(reader->database->languageVersion)) return 1;
  reader->parser.step = StepEventId;
  reader->parser.expected = kNumberKinds;
  return 1;
}

// The collision-resolving schedule table is not kept.
int skipScheduleTable(LdfReader* reader) {
  reader->parser.step = StepEventId;
  return 1;
}

int readEventId(LdfReader* reader) {
  if (!readFrameId(reader)) return 0;
  reader->parser.step = StepAssociated;
  return 1;
}

// Adding the associated frame may move every frame record: the
// event-triggered frame is held by its index across it.
int addAssociatedFrame(LdfReader* reader) {
  LdfDatabase* database = reader->database;
  const LdfFrame* first = getFrame(database, 0);
  const auto own = static_cast<uint32_t>(currentFrame(reader) - first);
  uint32_t associated = 0;
  if (!findOrAddNamedFrame(reader, &associated)) return 0;
  LdfFrame* frame = getFrame(database, own);
  reader->parser.record = frame;
  auto* entry = static_cast<FrameEntry*>(append(&frame->entries, 1));
  if (entry == nullptr) return failForMemory(reader);
  initFrameEntry(entry);
  entry->index = associated;
  return 1;
}

// <event_trig_frm_name> : [<schedule_table>,] <frame_id> [, <frame_name>]* ;
constexpr Transition kEventTriggeredFrame[] = {
    {StepScheduleTable, TK_COLON, readEventColon, kSameStep, TK_IDENTIFIER},
    {StepScheduleTable, TK_IDENTIFIER, skipScheduleTable, kSameStep, TK_COMMA},
    {StepEventId, TK_COMMA, nullptr, kSameStep, kNumberKinds},
    {StepEventId, TK_NUMBER, readEventId, kSameStep, TK_COMMA | TK_SEMICOLON},
    {StepAssociated, TK_COMMA, nullptr, kSameStep, TK_IDENTIFIER},
    {StepAssociated, TK_IDENTIFIER, addAssociatedFrame, kSameStep, TK_COMMA | TK_SEMICOLON},
};

}  // namespace

StepResult startSporadicFrame(LdfReader* reader) {
  ParserState& parser = reader->parser;
  if (!(parser.found & TK_IDENTIFIER)) return reject(reader, ERR_UNEXPECTED);
  parser.context = CtxSporadicFrameDef;
  return accept(reader, TK_COLON);
}

StepResult continueSporadicFrame(LdfReader* reader, uint32_t kind) {
  return applyTransition(reader, kind, kSporadicFrame);
}

StepResult startEventTriggeredFrame(LdfReader* reader) {
  return startFrameDefinition(reader, kEventTriggeredSection);
}

StepResult continueEventTriggeredFrame(LdfReader* reader, uint32_t kind) {
  return applyTransition(reader, kind, kEventTriggeredFrame);
}

void endEventTriggeredFrame(LdfReader* reader) {
  currentFrame(reader)->defined = 1;
}

}  // namespace lindec
