// Node_attributes {
//   <node> {
//     LIN_protocol = "2.1";          // unquoted (2.1) under languages before 2.1
//     configured_NAD = 0x20;
//     initial_NAD = 0x01;
//     product_id = <supplier>, <function> [, <variant>];
//     response_error = <signal>;
//     fault_state_signals = <signal>, ...;  // these five are skipped
//     P2_min = 50 ms; ST_min = 0 ms;
//     N_As_timeout = 1000 ms; N_Cr_timeout = 1000 ms;
//     configurable_frames { <frame> = <message id>; ... }  // protocols before 2.1
//     configurable_frames { <frame>; ... }                 // protocol 2.1 and later
//   }
// }
//
// Inside a node's block `record` is the node. The block only ever adds
// signals, frames and entries of the node's own lists, never nodes, so the
// nodes array does not move while the pointer is held.
#include "ldf/grammar_nodes.h"

#include "ldf/database_assignments.h"
#include "ldf/database_lookup.h"
#include "ldf/parser_conversions.h"
#include "ldf/token_kinds.h"
#include "ldf/tokenizer.h"

namespace lindec {

namespace {

// A keyword's number counts from CtxNodeAttributeDef.
// ORDER ParserContext (23 to 33)
constexpr char kAttributeKeywords[][kKeywordSize] = {
    "LIN_protocol",         // 23
    "configured_NAD",       // 24
    "initial_NAD",          // 25
    "product_id",           // 26
    "response_error",       // 27
    "configurable_frames",  // 28
    "fault_state_signals",  // 29
    "P2_min",               // 30
    "ST_min",               // 31
    "N_As_timeout",         // 32
    "N_Cr_timeout",         // 33
    "",
};
static_assert(sizeof(kAttributeKeywords) / sizeof(kAttributeKeywords[0]) ==
              CtxAttrNCrTimeout - CtxNodeAttributeDef + 1);

// product_id and every later keyword came with protocol 2.0.
constexpr uint32_t kFirstFeatureOf20 = CtxAttrProductId;
constexpr char kFeatureVersion[] = "2.0";

constexpr uint32_t kFileGeneration = 0;  // assignments read from the file hold from here

constexpr uint32_t kAnyNumber = TK_NUMBER | TK_HEXNUMBER;

// The node whose block is being read.
LdfNode* currentNode(const LdfReader* reader) {
  return static_cast<LdfNode*>(reader->parser.record);
}

// An 8-bit value: the overflow warning outside -128 to 255, then its low byte.
uint8_t readByte(LdfReader* reader) {
  int32_t value = parseInteger(reader);
  checkOverflow(reader, value, 8);
  return static_cast<uint8_t>(value);
}

// LIN_protocol = <version>;
// The version is a string; an unquoted 2.0 is a float token that the driver
// hands on as a string. The file's language version says which form is due.
StepResult readLinProtocol(LdfReader* reader, uint32_t kind) {
  if (kind != TK_STRING) return StepNoTransition;
  if (!parseVersion(reader, &currentNode(reader)->protocolVersion)) {
    return reject(reader, ERR_VERSION);
  }
  return accept(reader, TK_SEMICOLON);
}

// configured_NAD = <nad>;
// The NAD the node answers to from generation 0 on, and its initial NAD.
// The later statement wins: a second configured_NAD replaces the NAD the
// first one assigned, since two assignments of generation 0 would both stay
// open and the node would answer to either NAD.
StepResult readConfiguredNad(LdfReader* reader, uint32_t kind) {
  if (kind != TK_NUMBER) return StepNoTransition;
  LdfNode* node = currentNode(reader);
  uint8_t nad = readByte(reader);
  RecordArray* assignments = &node->nadAssignments;
  if (size(assignments) > 0) {
    elementAt<NadAssignment>(assignments, size(assignments) - 1)->nad = nad;
  } else if (!addNadAssignment(reader->database, node, nad, kFileGeneration)) {
    reader->status = ReaderStatus::DataMemory;
    return reject(reader, ERR_NONE);
  }
  node->initialNad = nad;
  return accept(reader, TK_SEMICOLON);
}

// initial_NAD = <nad>;
// Only the initial NAD: the later of it and configured_NAD wins.
StepResult readInitialNad(LdfReader* reader, uint32_t kind) {
  if (kind != TK_NUMBER) return StepNoTransition;
  currentNode(reader)->initialNad = readByte(reader);
  reader->parser.step = 1;
  return accept(reader, TK_SEMICOLON);
}

// product_id = <supplier id>, <function id> [, <variant>];
// One part per step.
struct ProductIdPart {
  int bits;
  uint32_t then;
};
constexpr ProductIdPart kProductIdParts[] = {
    {16, TK_COMMA},                 // supplier id
    {16, TK_COMMA | TK_SEMICOLON},  // function id; the variant may be left out
    {8, TK_SEMICOLON},              // variant
};
constexpr uint32_t kSupplierIdStep = 0;
constexpr uint32_t kFunctionIdStep = 1;
constexpr uint32_t kVariantStep = 2;
static_assert(sizeof(kProductIdParts) / sizeof(kProductIdParts[0]) == kVariantStep + 1);

StepResult readProductId(LdfReader* reader, uint32_t kind) {
  ParserState& parser = reader->parser;
  if (kind == TK_COMMA) return accept(reader, kAnyNumber);
  if (kind != TK_NUMBER || parser.step > kVariantStep) return StepNoTransition;
  const ProductIdPart& part = kProductIdParts[parser.step];
  int32_t value = parseInteger(reader);
  checkOverflow(reader, value, part.bits);
  LdfNode* node = currentNode(reader);
  if (parser.step == kSupplierIdStep) node->supplierId = static_cast<uint16_t>(value);
  if (parser.step == kFunctionIdStep) node->functionId = static_cast<uint16_t>(value);
  if (parser.step == kVariantStep) node->variant = static_cast<uint8_t>(value);
  parser.step += 1;
  return accept(reader, part.then);
}

// response_error = <signal>;
StepResult readResponseError(LdfReader* reader, uint32_t kind) {
  if (kind != TK_IDENTIFIER) return StepNoTransition;
  char name[kNameFieldSize];
  copyTokenText(reader, name, kNameTextLimit);
  uint32_t signal = 0;
  if (!findOrAddSignal(reader->database, name, &signal)) {
    reader->status = ReaderStatus::DataMemory;
    return reject(reader, ERR_NONE);
  }
  currentNode(reader)->responseErrorSignal = signal;
  return accept(reader, TK_SEMICOLON);
}

// What each statement reads after its '=' (LIN_protocol's by the language
// version), and the rule for its later tokens.
struct AttributeRules {
  uint32_t afterEquals;
  StepResult (*readValue)(LdfReader* reader, uint32_t kind);
};
// ORDER ParserContext (23 to 27)
constexpr AttributeRules kAttributeRules[] = {
    {TK_STRING, readLinProtocol},        // 23; a float before language 2.1
    {kAnyNumber, readConfiguredNad},     // 24
    {kAnyNumber, readInitialNad},        // 25
    {kAnyNumber, readProductId},         // 26
    {TK_IDENTIFIER, readResponseError},  // 27
};
static_assert(sizeof(kAttributeRules) / sizeof(kAttributeRules[0]) ==
              CtxAttrResponseError - CtxAttrLinProtocol + 1);

// The expected mask after the '=' of an attribute statement (23 to 27).
uint32_t afterEquals(const LdfReader* reader, uint32_t context) {
  if (context == CtxAttrLinProtocol && !isVersion21OrLater(reader->database->languageVersion)) {
    return TK_FLOAT;
  }
  return kAttributeRules[context - CtxAttrLinProtocol].afterEquals;
}

}  // namespace

// A node's block opens unless the node has its attributes already, is a
// logical node, or is the master. The master is defined by its Master
// statement and has no record to hold attributes, so its block is skipped
// with the warning of a node that is already defined.
StepResult startNodeAttributesStatement(LdfReader* reader) {
  ParserState& parser = reader->parser;
  if (!(parser.found & TK_IDENTIFIER)) return reject(reader, ERR_UNEXPECTED);
  uint32_t index = 0;
  if (!findOrAddTokenNode(reader, &index)) return reject(reader, ERR_NONE);
  LdfNode* node = getNode(reader->database, index);
  if (node == nullptr || node->state == Defined) {
    warnNodeDefined(reader, nullptr);
    return reject(reader, ERR_SKIP);
  }
  if (node->state == Logical) {
    warnNodeDefined(reader, "logical");
    return reject(reader, ERR_SKIP);
  }
  parser.record = node;
  parser.context = CtxNodeAttributeDef;
  return accept(reader, TK_LBRACE);
}

// The node's own protocol version, as far as its block has set it, decides
// the version-feature warning and the configurable_frames form; a block
// without LIN_protocol before the keyword counts as version 0.0.
StepResult startAttributeStatement(LdfReader* reader) {
  ParserState& parser = reader->parser;
  uint32_t keyword = matchTokenKeyword(reader, kAttributeKeywords);
  if (keyword == 0) return reject(reader, ERR_UNEXPECTED);
  parser.context = CtxNodeAttributeDef + keyword;
  LinVersion protocol = currentNode(reader)->protocolVersion;
  if (parser.context >= kFirstFeatureOf20 && protocol.major < 2) {
    warnVersionFeature(reader, kFeatureVersion);
  }
  if (parser.context >= CtxAttrFaultStateSignals) return reject(reader, ERR_IGNORE);
  if (parser.context == CtxAttrConfigurableFrames) {
    parser.context =
        isVersion21OrLater(protocol) ? CtxConfigurableFrames21 : CtxConfigurableFrames20;
    return accept(reader, TK_LBRACE);
  }
  parser.step = 0;
  return accept(reader, TK_EQUALS);
}

StepResult continueAttributeStatement(LdfReader* reader, uint32_t kind) {
  const uint32_t context = reader->parser.context;
  if (context < CtxAttrLinProtocol || context > CtxAttrResponseError) return StepNoTransition;
  if (kind == TK_EQUALS) return accept(reader, afterEquals(reader, context));
  return kAttributeRules[context - CtxAttrLinProtocol].readValue(reader, kind);
}

void closeNodeAttributeBlock(LdfReader* reader) {
  LdfNode* node = currentNode(reader);
  if (node != nullptr) node->state = Defined;
}

// configurable_frames { <frame> = <message id>; ... }   (34)
// configurable_frames { <frame>; ... }                  (35)
StepResult startConfigurableFrame(LdfReader* reader) {
  ParserState& parser = reader->parser;
  if (!(parser.found & TK_IDENTIFIER)) return reject(reader, ERR_UNEXPECTED);
  char name[kNameFieldSize];
  copyTokenText(reader, name, kNameTextLimit);
  ConfigurableFrame entry;
  initConfigurableFrame(&entry);
  RecordArray* entries = &currentNode(reader)->configurableFrames;
  if (!findOrAddFrame(reader->database, name, &entry.frameIndex) ||
      !appendCopy(entries, &entry, 1)) {
    reader->status = ReaderStatus::DataMemory;
    return reject(reader, ERR_NONE);
  }
  if (parser.context == CtxConfigurableFrames21) return accept(reader, TK_SEMICOLON);
  // The entry stays in place until the next one is appended.
  parser.subRecord = elementAt<ConfigurableFrame>(entries, size(entries) - 1);
  return accept(reader, TK_EQUALS);
}

StepResult continueConfigurableFrame(LdfReader* reader, uint32_t kind) {
  if (kind == TK_EQUALS) return accept(reader, kAnyNumber);
  if (kind != TK_NUMBER) return StepNoTransition;
  int32_t value = parseInteger(reader);
  checkOverflow(reader, value, 16);
  static_cast<ConfigurableFrame*>(reader->parser.subRecord)->messageId =
      static_cast<uint16_t>(value);
  return accept(reader, TK_SEMICOLON);
}

}  // namespace lindec
