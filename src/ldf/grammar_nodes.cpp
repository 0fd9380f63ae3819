// Nodes {
//   Master: <name>, <time base> ms, <jitter> ms;
//   Slaves: <name>, <name>, ...;
// }
//
// The master gets no LdfNode: it is node index 0 and its name is the
// database's masterName, so every later mention of that name means it.
#include "ldf/grammar_nodes.h"

#include "ldf/database_lookup.h"
#include "ldf/log_location.h"
#include "ldf/parser_conversions.h"
#include "ldf/token_kinds.h"
#include "ldf/tokenizer.h"
#include "support/log_sink.h"

namespace lindec {

namespace {

static_assert(kNameTextLimit == kMaxNameLength, "a name's copy fills its field");

// A keyword's number counts from the context it starts.
// ORDER ParserContext (20, 21)
constexpr char kNodesKeywords[][kKeywordSize] = {
    "Master",
    "Slaves",
    "",
};
static_assert(sizeof(kNodesKeywords) / sizeof(kNodesKeywords[0]) ==
              CtxNodesSlaves - CtxNodesMaster + 2);

// The master's times by statement step: step 1 reads the time base, step
// 2 the jitter; each is followed by "ms".
constexpr uint32_t kMasterTimeBaseStep = 1;
constexpr uint32_t kMasterJitterStep = 2;
constexpr double LdfDatabase::*kMasterTimes[] = {&LdfDatabase::masterTimeBase,
                                                 &LdfDatabase::masterJitter};
static_assert(sizeof(kMasterTimes) / sizeof(kMasterTimes[0]) ==
              kMasterJitterStep - kMasterTimeBaseStep + 1);

// 1 while the statement is at one of the master's times.
bool readsMasterTime(uint32_t step) {
  return step >= kMasterTimeBaseStep && step <= kMasterJitterStep;
}

}  // namespace

StepResult startNodesStatement(LdfReader* reader) {
  ParserState& parser = reader->parser;
  if (!(parser.found & TK_IDENTIFIER)) return reject(reader, ERR_UNEXPECTED);
  uint32_t keyword = matchTokenKeyword(reader, kNodesKeywords);
  if (keyword == 0) return reject(reader, ERR_UNEXPECTED);
  parser.context = CtxNodesMaster + keyword - 1;
  parser.step = 0;
  return accept(reader, TK_COLON);
}

StepResult continueMasterStatement(LdfReader* reader, uint32_t kind) {
  ParserState& parser = reader->parser;
  LdfDatabase* database = reader->database;
  switch (kind) {
    case TK_COLON:
      return accept(reader, TK_IDENTIFIER);
    case TK_IDENTIFIER:
      if (parser.step != 0) return StepNoTransition;
      copyTokenText(reader, database->masterName, kNameTextLimit);
      parser.step = kMasterTimeBaseStep;
      return accept(reader, TK_COMMA);
    case TK_COMMA:
      return readsMasterTime(parser.step) ? accept(reader, TK_FLOAT) : StepNoTransition;
    case TK_FLOAT:
      if (!readsMasterTime(parser.step)) return StepNoTransition;
      parseFloat(reader, &(database->*kMasterTimes[parser.step - kMasterTimeBaseStep]));
      return accept(reader, TK_MS);
    case TK_MS:
      if (!readsMasterTime(parser.step)) return StepNoTransition;
      parser.step += 1;
      return accept(reader, readsMasterTime(parser.step) ? TK_COMMA : TK_SEMICOLON);
    default:
      return StepNoTransition;
  }
}

StepResult continueSlavesStatement(LdfReader* reader, uint32_t kind) {
  uint32_t node = 0;
  switch (kind) {
    case TK_COLON:
    case TK_COMMA:
      return accept(reader, TK_IDENTIFIER);
    case TK_IDENTIFIER:
      // A slave of the master's name is the master: nothing is added.
      if (!findOrAddTokenNode(reader, &node)) return reject(reader, ERR_NONE);
      return accept(reader, TK_COMMA | TK_SEMICOLON);
    default:
      return StepNoTransition;
  }
}

int findOrAddTokenNode(LdfReader* reader, uint32_t* index) {
  char name[kNameFieldSize];
  copyTokenText(reader, name, kNameTextLimit);
  if (findOrAddNode(reader->database, name, index)) return 1;
  reader->status = ReaderStatus::DataMemory;
  return 0;
}

void warnNodeDefined(LdfReader* reader, const char* role) {
  char text[kMessageTextLimit + 1];
  messageTokenText(reader, text, kMessageTextLimit);
  logLocation(reader);
  LogSink* log = reader->log;
  if (role == nullptr) {
    print(log, "WARNING: node '%s' is already defined => skipped!\n", text);
  } else {
    print(log, "WARNING: node '%s' is already defined as a %s node => skipped!\n", text, role);
  }
}

}  // namespace lindec
