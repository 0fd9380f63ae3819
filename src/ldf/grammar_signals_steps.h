// Statement steps as tables, for the signal and encoding sections: each
// context lists its transitions as rows (step, token kind) -> effect, next
// step, next expected mask, in the order the LDF fragment above the table
// reads them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ldf/grammar.h"
#include "ldf/token_kinds.h"
#include "ldf/tokenizer.h"

namespace lindec {

// A row's next step that leaves `step` as it is.
inline constexpr uint32_t kSameStep = UINT32_MAX;

// What a transition does to the database: false when memory ran out.
using StepEffect = bool (*)(LdfReader* reader);

struct Transition {
  uint32_t step;      // kAnyStep, or the step the row applies at
  uint32_t kind;      // one TokenKind bit; TK_NUMBER stands for number and hexnumber
  StepEffect effect;  // null when the token only moves the statement on
  uint32_t nextStep;  // kSameStep, or the step that follows
  uint32_t then;      // the expected mask that follows
};

// Ends the parse: the database could not grow.
inline StepResult failMemory(LdfReader* reader) {
  reader->status = ReaderStatus::DataMemory;
  return reject(reader, ERR_NONE);
}

// The first row of `table` for the current step and `kind`: runs its effect
// and accepts. StepNoTransition when no row fits; a failed effect ends the
// parse with DataMemory.
template <size_t N>
StepResult applyTransition(LdfReader* reader, uint32_t kind, const Transition (&table)[N]) {
  ParserState& parser = reader->parser;
  for (const Transition& row : table) {
    if (row.kind != kind || (row.step != kAnyStep && row.step != parser.step)) continue;
    if (row.effect != nullptr && !row.effect(reader)) return failMemory(reader);
    if (row.nextStep != kSameStep) parser.step = row.nextStep;
    return accept(reader, row.then);
  }
  return StepNoTransition;
}

// The current token's text as a name: at most kNameTextLimit characters.
inline void tokenName(const LdfReader* reader, char (&name)[kNameTextLimit + 1]) {
  copyTokenText(reader, name, kNameTextLimit);
}

}  // namespace lindec
