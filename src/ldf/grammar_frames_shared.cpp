/*
 * Opens a frame's definition and converts the numbers read inside it. The start finds or adds the
 * frame by name, empties it and leaves it in the parser's record, where readFrameId and the
 * section's transitions pick it up, so it has to run first. Numbers out of range draw a warning
 * but are still cut to width and used.
 */
#include "ldf/grammar_frames_shared.h"

#include "ldf/database_assignments.h"
#include "ldf/database_lookup.h"
#include "ldf/log_location.h"
#include "ldf/parser_conversions.h"
#include "ldf/tokenizer.h"
#include "support/log_sink.h"

namespace lindec {

StepResult startFrameDefinition(LdfReader* reader, const FrameSection& section) {
  ParserState& parser = reader->parser;
  if (!(parser.found & TK_IDENTIFIER)) return reject(reader, ERR_UNEXPECTED);
  char name[kNameFieldSize];
  copyTokenText(reader, name, kNameTextLimit);
  uint32_t index = 0;
  if (!findOrAddFrame(reader->database, name, &index)) return rejectForMemory(reader);
  LdfFrame* frame = getFrame(reader->database, index);
  // A frame only mentioned by another statement exists without this mark, so it can still be
  // defined here.
  if (frame->defined) {
    char text[kMessageTextLimit + 1];
    messageTokenText(reader, text, kMessageTextLimit);
    logLocation(reader);
    print(reader->log, " WARNING: frame '%s' already exist in namespace for frames => skipped!\n",
          text);
    return reject(reader, ERR_SKIP);
  }
  // A definition that broke off earlier (closed by error recovery) left
  // identifiers and entries behind; this one must not add to them.
  clear(&frame->idAssignments);
  clear(&frame->entries);
  frame->length = 0;
  frame->publisher = kMasterNode;
  frame->kind = section.kind;
  frame->checksumModel = section.checksumModel;
  // Points into the frame array: a handler that adds a frame must fetch it again, as
  // addAssociatedFrame does.
  parser.record = frame;
  parser.context = section.context;
  parser.step = 0;
  return accept(reader, TK_COLON);
}

int readFrameId(LdfReader* reader) {
  int32_t value = parseInteger(reader);
  checkOverflow(reader, value, kFrameIdBits);
  // 70 is warned about and becomes 6; -1 becomes 63.
  uint8_t id = static_cast<uint8_t>(static_cast<uint32_t>(value) & kFrameIdMask);
  if (!addFrameIdAssignment(reader->database, currentFrame(reader), id, 0)) {
    return failForMemory(reader);
  }
  return 1;
}

uint8_t readByte(LdfReader* reader) {
  int32_t value = parseInteger(reader);
  checkOverflow(reader, value, kByteBits);
  // 300 is warned about and gives 44; -1 passes without a warning and gives 255.
  return static_cast<uint8_t>(static_cast<uint32_t>(value));
}

}  // namespace lindec
