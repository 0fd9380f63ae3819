// composite {
//   configuration <name> {
//     <composite node> { <logical node>, <logical node>; }  // language 2.1 and later
//     <composite node> { <logical node>, <logical node> }   // before 2.1
//   }
// }
//
// Only the configuration the user asked for is read; the others are
// skipped whole. A logical node stands for a part of its composite node,
// which is the one seen on the bus. Logical nodes count only for the
// Signals and Frames read after them.
#include "ldf/grammar_nodes.h"

#include "ldf/database_lookup.h"
#include "ldf/parser_conversions.h"
#include "ldf/token_kinds.h"
#include "ldf/tokenizer.h"

namespace lindec {

namespace {

constexpr char kCompositeKeywords[][kKeywordSize] = {
    "configuration",
    "",
};
static_assert(sizeof(kCompositeKeywords) / sizeof(kCompositeKeywords[0]) == 2);

// The word of the warning for a node that cannot become logical, by its
// NodeState. A NamedOnly node is refused only when it would close a ring:
// it is the composite node itself or stands on the bus for it.
// ORDER NodeState
constexpr const char* kRefusedRoles[] = {"composite", "physical", "logical"};
static_assert(sizeof(kRefusedRoles) / sizeof(kRefusedRoles[0]) == Logical + 1);
// The master has no record; it is a physical node.
constexpr const char kMasterRole[] = "physical";

}  // namespace

StepResult startCompositeStatement(LdfReader* reader) {
  ParserState& parser = reader->parser;
  if (!(parser.found & TK_IDENTIFIER)) return reject(reader, ERR_UNEXPECTED);
  // Words other than "configuration" are dropped without a word.
  if (matchTokenKeyword(reader, kCompositeKeywords) == 0) return reject(reader, ERR_NONE);
  parser.context = CtxCompositeConfiguration;
  return accept(reader, TK_IDENTIFIER);
}

StepResult continueConfigurationStatement(LdfReader* reader, uint32_t kind) {
  if (kind != TK_IDENTIFIER) return StepNoTransition;
  const char* wanted = reader->database->compositeConfig;
  char name[kNameFieldSize];
  copyTokenText(reader, name, kNameTextLimit);
  if (wanted == nullptr || !sameName(name, wanted)) return reject(reader, ERR_IGNORE);
  return accept(reader, TK_LBRACE);
}

// A composite node of the master's name is allowed: its logical nodes get
// compositeNode 0 and stand for parts of the master. The block adds nodes,
// which may move the nodes array, so the composite node is kept by its
// index in `step` and `record` holds no pointer.
StepResult startCompositeNodeStatement(LdfReader* reader) {
  ParserState& parser = reader->parser;
  if (!(parser.found & TK_IDENTIFIER)) return reject(reader, ERR_UNEXPECTED);
  uint32_t index = 0;
  if (!findOrAddTokenNode(reader, &index)) return reject(reader, ERR_NONE);
  parser.record = nullptr;
  parser.step = index;
  parser.context = CtxCompositeNodeDef;
  return accept(reader, TK_LBRACE);
}

void closeConfigurationBlock(LdfReader* reader) {
  reader->parser.compositeFound = 1;
  reader->parser.expected = 0;
}

// Only a node that is merely named becomes logical. A node with attributes,
// the master, a node already logical, and a node that would close a ring of
// logical nodes are refused with a warning, and the list goes on; refusing
// rings keeps every chain of logical nodes ending at a physical node.
StepResult startLogicalNodeStatement(LdfReader* reader) {
  ParserState& parser = reader->parser;
  LdfDatabase* database = reader->database;
  if (!(parser.found & TK_IDENTIFIER)) return reject(reader, ERR_UNEXPECTED);
  uint32_t index = 0;
  if (!findOrAddTokenNode(reader, &index)) return reject(reader, ERR_NONE);
  const uint32_t composite = parser.step;
  LdfNode* node = getNode(database, index);
  if (node == nullptr) {
    warnNodeDefined(reader, kMasterRole);
  } else if (node->state != NamedOnly || resolveLogicalNode(database, composite) == index) {
    warnNodeDefined(reader, kRefusedRoles[node->state]);
  } else {
    node->state = Logical;
    node->compositeNode = composite;
  }
  if (isVersion21OrLater(database->languageVersion)) {
    return accept(reader, TK_COMMA | TK_SEMICOLON);
  }
  // Before 2.1 the list may end at the '}' without a ';'.
  parser.pending = TK_RBRACE;
  return accept(reader, TK_COMMA);
}

// The next logical node starts a statement again.
StepResult continueLogicalNodeList(LdfReader* reader, uint32_t kind) {
  return kind == TK_COMMA ? accept(reader, 0) : StepNoTransition;
}

}  // namespace lindec
