// Signals {
//   <signal>: <size>, <init value>, <publisher> [, <subscriber>]* ;
// }
// Diagnostic_signals {
//   <signal>: <size>, <number> ;
// }
// <init value> = <number> | { [<number> [, <number>]*] }
//
// Init values are checked for their form but not kept; only whether one was
// an array is. Publisher and subscribers are stored as the nodes that stand
// for them on the bus: a logical node of the composite configuration read
// so far becomes its composite node, and the master's name is node 0.
#include "ldf/grammar_signals.h"

#include "ldf/database.h"
#include "ldf/database_lookup.h"
#include "ldf/log_location.h"
#include "ldf/parser_conversions.h"
#include "ldf/tokenizer.h"
#include "support/log_sink.h"

namespace lindec {

namespace {

constexpr int kSizeFieldBits = 8;  // sizeBits keeps the size's low byte

// Steps of SIGNALDEF.
enum SignalStep : uint32_t {
  SignalSize = 0,         // after ':'
  SignalInitValue = 1,    // after the size
  SignalPublisher = 2,    // after the init value
  SignalSubscribers = 3,  // after the publisher
};

// Steps of DIAGNOSTIC_SIGNALDEF.
enum DiagnosticSignalStep : uint32_t {
  DiagnosticSize = 0,
  DiagnosticInitValue = 1,
  DiagnosticEnd = 2,
};

// The signal the statement defines. Only nodes are added while it is read,
// so the signals array, and with it this record, stays in place.
LdfSignal* currentSignal(const LdfReader* reader) {
  return static_cast<LdfSignal*>(reader->parser.record);
}

int storeSize(LdfReader* reader) {
  int32_t size = parseInteger(reader);
  checkOverflow(reader, size, kSizeFieldBits);
  currentSignal(reader)->sizeBits = static_cast<uint8_t>(size);
  return 1;
}

// The node the current token names, through its logical-node chain.
bool readNode(LdfReader* reader, uint32_t* node) {
  char name[kNameTextLimit + 1];
  copyTokenText(reader, name, kNameTextLimit);
  uint32_t index = 0;
  if (!findOrAddNode(reader->database, name, &index)) return false;
  *node = resolveLogicalNode(reader->database, index);
  return true;
}

int storePublisher(LdfReader* reader) {
  uint32_t node = 0;
  if (!readNode(reader, &node)) return failForMemory(reader);
  currentSignal(reader)->publisher = node;
  return 1;
}

int appendSubscriber(LdfReader* reader) {
  uint32_t node = 0;
  if (!readNode(reader, &node)) return failForMemory(reader);
  return appendCopy(&currentSignal(reader)->subscribers, &node, 1) ? 1 : failForMemory(reader);
}

// A number inside the array: a '}' may end it here.
int allowArrayEnd(LdfReader* reader) {
  reader->parser.pending = TK_RBRACE;
  return 1;
}

// A definition that broke off earlier may have left a size, an array mark,
// a publisher and subscribers behind: a new definition starts from none of
// them. What a representation attached stays.
void restartDefinition(LdfSignal* signal) {
  signal->sizeBits = 0;
  signal->isByteArray = 0;
  signal->publisher = kMasterNode;
  clear(&signal->subscribers);
}

void warnSignalDefined(LdfReader* reader) {
  char text[kMessageTextLimit + 1];
  messageTokenText(reader, text, kMessageTextLimit);
  logLocation(reader);
  print(reader->log, " WARNING: signal '%s' is already defined => skipped!\n", text);
}

// A signal's name in SIGNALS or DIAGNOSTIC_SIGNALS: a signal defined before
// is skipped with a warning and keeps its first definition.
StepResult startDefinition(LdfReader* reader, uint32_t definitionContext) {
  ParserState& parser = reader->parser;
  if (!(parser.found & TK_IDENTIFIER)) return reject(reader, ERR_UNEXPECTED);
  char name[kNameTextLimit + 1];
  copyTokenText(reader, name, kNameTextLimit);
  uint32_t index = 0;
  if (!findOrAddSignal(reader->database, name, &index)) return rejectForMemory(reader);
  LdfSignal* signal = getSignal(reader->database, index);
  if (signal->flags & SignalDefined) {
    warnSignalDefined(reader);
    return reject(reader, ERR_SKIP);
  }
  restartDefinition(signal);
  parser.record = signal;
  parser.context = definitionContext;
  parser.step = 0;
  return accept(reader, TK_COLON);
}

// <signal> : <size> , (<number> | { ... }) , <publisher> [, <subscriber>]* ;
// The '{' opens the init-value array and the ';' ends the statement: both
// are the driver's.
constexpr Transition kSignalDefinition[] = {
    {kAnyStep, TK_COLON, nullptr, kSameStep, kNumberKinds},
    {SignalSize, TK_NUMBER, storeSize, SignalInitValue, TK_COMMA},
    {SignalInitValue, TK_COMMA, nullptr, kSameStep, TK_LBRACE | kNumberKinds},
    {SignalInitValue, TK_NUMBER, nullptr, SignalPublisher, TK_COMMA},
    {SignalPublisher, TK_COMMA, nullptr, kSameStep, TK_IDENTIFIER},
    {SignalPublisher, TK_IDENTIFIER, storePublisher, SignalSubscribers, TK_COMMA | TK_SEMICOLON},
    {SignalSubscribers, TK_COMMA, nullptr, kSameStep, TK_IDENTIFIER},
    {SignalSubscribers, TK_IDENTIFIER, appendSubscriber, kSameStep, TK_COMMA | TK_SEMICOLON},
};

// { <number> [, <number>]* }: after each number a '}' may close the array,
// after a ',' only another number may follow.
constexpr Transition kInitValues[] = {
    {kAnyStep, TK_COMMA, nullptr, kSameStep, kNumberKinds},
    {kAnyStep, TK_NUMBER, allowArrayEnd, kSameStep, TK_COMMA},
};

// <signal> : <size> , <number> ;
constexpr Transition kDiagnosticSignalDefinition[] = {
    {kAnyStep, TK_COLON, nullptr, kSameStep, kNumberKinds},
    {DiagnosticSize, TK_NUMBER, storeSize, DiagnosticInitValue, TK_COMMA},
    {kAnyStep, TK_COMMA, nullptr, kSameStep, kNumberKinds},
    {DiagnosticInitValue, TK_NUMBER, nullptr, DiagnosticEnd, TK_SEMICOLON},
};

}  // namespace

StepResult startSignalStatement(LdfReader* reader) {
  return startDefinition(reader, CtxSignalDef);
}

StepResult startDiagnosticSignalStatement(LdfReader* reader) {
  return startDefinition(reader, CtxDiagnosticSignalDef);
}

StepResult continueSignalDefinition(LdfReader* reader, uint32_t kind) {
  return applyTransition(reader, kind, kSignalDefinition);
}

void endSignalDefinition(LdfReader* reader) {
  currentSignal(reader)->flags |= SignalDefined;
}

StepResult startInitValues(LdfReader* reader) {
  ParserState& parser = reader->parser;
  if (!(parser.found & kNumberKinds)) return reject(reader, ERR_UNEXPECTED);
  parser.context = CtxSignalInitValues;
  parser.pending = TK_RBRACE;
  return accept(reader, TK_COMMA);
}

StepResult continueInitValues(LdfReader* reader, uint32_t kind) {
  return applyTransition(reader, kind, kInitValues);
}

void closeInitValues(LdfReader* reader) {
  ParserState& parser = reader->parser;
  currentSignal(reader)->isByteArray = 1;
  parser.step = SignalPublisher;
  parser.expected = TK_COMMA;
  // The statement is not over: closing the array must not also let a '}'
  // close the Signals block, which would drop the signal without a word.
  parser.pending = 0;
}

StepResult continueDiagnosticSignalDefinition(LdfReader* reader, uint32_t kind) {
  return applyTransition(reader, kind, kDiagnosticSignalDefinition);
}

void endDiagnosticSignalDefinition(LdfReader* reader) {
  currentSignal(reader)->flags |= SignalDefined;
}

}  // namespace lindec
