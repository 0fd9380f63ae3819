// The grammar as the parser driver sees it: for every context, the rules
// that the sections of an LDF plug in. A context without a rule rejects
// what would need one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ldf/parser_contexts.h"
#include "ldf/reader.h"
#include "ldf/token_kinds.h"

namespace lindec {

// "number" in the grammar: a number or a hexnumber, read by parseInteger.
inline constexpr uint32_t kNumberKinds = TK_NUMBER | TK_HEXNUMBER;
// The step of a transition row that applies in every step.
inline constexpr uint32_t kAnyStep = UINT32_MAX;

// What a statement step did with the current token.
enum StepResult : int {
  StepRejected = 0,      // parser.errorKind says how (or the status is fatal)
  StepAccepted = 1,      // parser.expected says what comes next
  StepNoTransition = 2,  // no rule for this kind here: the driver tries the next kind
};

struct ContextRules {
  // A token that starts a statement while this is the block context.
  StepResult (*startStatement)(LdfReader* reader);
  // A token of `kind` (one TokenKind bit, or TK_NUMBER for a number or
  // hexnumber) that continues a statement of this context. '{' and ';' are
  // the driver's and never reach it.
  StepResult (*continueStatement)(LdfReader* reader, uint32_t kind);
  // Runs on the ';' that ends a statement of this context.
  void (*endStatement)(LdfReader* reader);
  // Runs before the driver opens a block from this context.
  void (*openBlock)(LdfReader* reader);
  // Runs when a '}' closes a block whose block context this is.
  void (*closeBlock)(LdfReader* reader);
};

// The rules of `context`; every rule may be null.
const ContextRules& contextRules(uint32_t context);

// What a transition does beyond moving the statement on: 1 to accept the
// token, 0 to reject it (having set the error kind or a fatal status). It
// runs after the row has set the next step and expected mask, and may
// change both.
using StepEffect = int (*)(LdfReader* reader);

// The next step of a row that keeps the step as it is.
inline constexpr uint32_t kSameStep = UINT32_MAX;

// One row of a context's transition table: a token of `kind` (one TokenKind
// bit; TK_NUMBER stands for a number or hexnumber) in `step`, or in any step
// for kAnyStep.
struct Transition {
  uint32_t step;
  uint32_t kind;
  StepEffect effect;  // null when the token only moves the statement on
  uint32_t nextStep;  // kSameStep, or the step that follows
  uint32_t then;      // the expected mask that follows
};

// Applies the first row of `table` that fits the token and the step;
// StepNoTransition when none does.
StepResult applyTransition(LdfReader* reader, uint32_t kind, const Transition* table, size_t rows);

template <size_t Rows>
StepResult applyTransition(LdfReader* reader, uint32_t kind, const Transition (&table)[Rows]) {
  return applyTransition(reader, kind, table, Rows);
}

// Rejects the current token because the database could not take a record:
// the status ends the parse. The int form serves as an effect's answer.
inline int failForMemory(LdfReader* reader) {
  reader->status = ReaderStatus::DataMemory;
  reader->parser.errorKind = ERR_NONE;
  return 0;
}
inline StepResult rejectForMemory(LdfReader* reader) {
  failForMemory(reader);
  return StepRejected;
}

// Rejects the current token with `error`.
inline StepResult reject(LdfReader* reader, ParserError error) {
  reader->parser.errorKind = error;
  return StepRejected;
}

// Accepts the current token; `expected` is what the next one must be.
inline StepResult accept(LdfReader* reader, uint32_t expected) {
  reader->parser.expected = expected;
  return StepAccepted;
}

}  // namespace lindec
