// Signal_encoding_types {
//   <type> {
//     logical_value, <value> [, "<text>"] ;
//     physical_value, <min>, <max>, <scale>, <offset> [, "<unit>"] ;
//     bcd_value ;
//     ascii_value ;
//   }
// }
// Signal_representation {
//   <type> : <signal> [, <signal>]* ;
// }
//
// Rules are kept in file order; a second block of the same type appends its
// rules to those of the first. Types and signals that are only named here
// are created undefined; the link pass reports those that stay so.
#include "ldf/grammar_encodings.h"

#include "ldf/database.h"
#include "ldf/database_lookup.h"
#include "ldf/parser_conversions.h"
#include "ldf/tokenizer.h"

namespace lindec {

namespace {

constexpr int kValueFieldBits = 16;  // minValue and maxValue keep the low 16 bits

// A keyword's number n starts context SIGNALENCODINGTYPE_DEF + n.
// ORDER ParserContext (46 to 49)
constexpr char kEncodingKeywords[][kKeywordSize] = {
    "logical_value", "physical_value", "bcd_value", "ascii_value", "",
};
constexpr uint32_t kEncodingKeywordCount = CtxEncodingAsciiValue - CtxEncodingTypeDef;
static_assert(sizeof(kEncodingKeywords) / sizeof(kEncodingKeywords[0]) ==
              kEncodingKeywordCount + 1);

// What follows each keyword.
// ORDER ParserContext (46 to 49)
constexpr uint32_t kEncodingKeywordExpects[] = {TK_COMMA, TK_COMMA, TK_SEMICOLON, TK_SEMICOLON};
static_assert(sizeof(kEncodingKeywordExpects) / sizeof(kEncodingKeywordExpects[0]) ==
              kEncodingKeywordCount);

// Steps of SIGNALENCODINGTYPEDEF_LOGICAL_VALUE.
enum LogicalStep : uint32_t {
  LogicalNumber = 0,  // after the keyword
  LogicalText = 1,    // after the value
};

// Steps of SIGNALENCODINGTYPEDEF_PHYSICAL_VALUE.
enum PhysicalStep : uint32_t {
  PhysicalMin = 0,     // after the keyword
  PhysicalMax = 1,     // after the lowest raw value
  PhysicalScale = 2,   // after the highest raw value
  PhysicalOffset = 3,  // after the scale
  PhysicalUnit = 4,    // after the offset
};

// The type whose block is read. Only its rules are appended inside the
// block, so the encodingTypes array, and with it this record, stays put.
LdfEncodingType* currentType(const LdfReader* reader) {
  return static_cast<LdfEncodingType*>(reader->parser.record);
}

// The rule the statement fills; only the next rule's statement start moves
// the type's list of rules.
EncodingValue* currentRule(const LdfReader* reader) {
  return static_cast<EncodingValue*>(reader->parser.subRecord);
}

uint16_t readValue(LdfReader* reader) {
  int32_t value = parseInteger(reader);
  checkOverflow(reader, value, kValueFieldBits);
  return static_cast<uint16_t>(value);
}

int startLogicalValue(LdfReader* reader) {
  EncodingValue* rule = currentRule(reader);
  rule->kind = LogicalValue;
  rule->text[0] = '\0';
  rule->minValue = readValue(reader);
  return 1;
}

int storeLogicalText(LdfReader* reader) {
  copyTokenText(reader, currentRule(reader)->text, kNameTextLimit);
  return 1;
}

// The physical rule's kind waits for its offset: a rule that broke off
// before its scale and offset were read would otherwise render every value
// of its range as 0. Without a kind it matches nothing, and the value is
// shown as one no rule handles.
int startPhysicalValue(LdfReader* reader) {
  EncodingValue* rule = currentRule(reader);
  rule->physical.maxValue = 0;
  rule->physical.scale = 0.0;
  rule->physical.offset = 0.0;
  rule->physical.unit[0] = '\0';
  rule->minValue = readValue(reader);
  return 1;
}

int storeMaxValue(LdfReader* reader) {
  currentRule(reader)->physical.maxValue = readValue(reader);
  return 1;
}

int storeScale(LdfReader* reader) {
  parseFloat(reader, &currentRule(reader)->physical.scale);
  return 1;
}

int storeOffset(LdfReader* reader) {
  EncodingValue* rule = currentRule(reader);
  parseFloat(reader, &rule->physical.offset);
  rule->kind = PhysicalValue;
  return 1;
}

int storeUnit(LdfReader* reader) {
  copyTokenText(reader, currentRule(reader)->physical.unit, kNameTextLimit);
  return 1;
}

// The type's index is kept in `step` for the whole statement.
int representSignal(LdfReader* reader) {
  char name[kNameTextLimit + 1];
  copyTokenText(reader, name, kNameTextLimit);
  uint32_t index = 0;
  if (!findOrAddSignal(reader->database, name, &index)) return failForMemory(reader);
  LdfSignal* signal = getSignal(reader->database, index);
  signal->flags |= SignalRepresented;
  signal->encodingType = reader->parser.step;
  return 1;
}

// logical_value , <value> [, "<text>"] ;
constexpr Transition kLogicalValue[] = {
    {LogicalNumber, TK_COMMA, nullptr, kSameStep, kNumberKinds},
    {LogicalNumber, TK_NUMBER, startLogicalValue, LogicalText, TK_COMMA | TK_SEMICOLON},
    {LogicalText, TK_COMMA, nullptr, kSameStep, TK_STRING},
    {LogicalText, TK_STRING, storeLogicalText, kSameStep, TK_SEMICOLON},
};

// physical_value , <min> , <max> , <scale> , <offset> [, "<unit>"] ;
constexpr Transition kPhysicalValue[] = {
    {PhysicalMin, TK_COMMA, nullptr, kSameStep, kNumberKinds},
    {PhysicalMax, TK_COMMA, nullptr, kSameStep, kNumberKinds},
    {PhysicalMin, TK_NUMBER, startPhysicalValue, PhysicalMax, TK_COMMA},
    {PhysicalMax, TK_NUMBER, storeMaxValue, PhysicalScale, TK_COMMA},
    {PhysicalScale, TK_COMMA, nullptr, kSameStep, TK_FLOAT},
    {PhysicalOffset, TK_COMMA, nullptr, kSameStep, TK_FLOAT},
    {PhysicalScale, TK_FLOAT, storeScale, PhysicalOffset, TK_COMMA},
    {PhysicalOffset, TK_FLOAT, storeOffset, PhysicalUnit, TK_COMMA | TK_SEMICOLON},
    {PhysicalUnit, TK_COMMA, nullptr, kSameStep, TK_STRING},
    {PhysicalUnit, TK_STRING, storeUnit, kSameStep, TK_SEMICOLON},
};

// <type> : <signal> [, <signal>]* ;
constexpr Transition kRepresentation[] = {
    {kAnyStep, TK_COLON, nullptr, kSameStep, TK_IDENTIFIER},
    {kAnyStep, TK_IDENTIFIER, representSignal, kSameStep, TK_COMMA | TK_SEMICOLON},
    {kAnyStep, TK_COMMA, nullptr, kSameStep, TK_IDENTIFIER},
};

// The encoding type the current token names, made when it is new.
bool readEncodingType(LdfReader* reader, uint32_t* index) {
  char name[kNameTextLimit + 1];
  copyTokenText(reader, name, kNameTextLimit);
  return findOrAddEncodingType(reader->database, name, index) != 0;
}

}  // namespace

StepResult startEncodingTypeStatement(LdfReader* reader) {
  ParserState& parser = reader->parser;
  if (!(parser.found & TK_IDENTIFIER)) return reject(reader, ERR_UNEXPECTED);
  uint32_t index = 0;
  if (!readEncodingType(reader, &index)) return rejectForMemory(reader);
  parser.record = getEncodingType(reader->database, index);
  parser.context = CtxEncodingTypeDef;
  return accept(reader, TK_LBRACE);
}

StepResult startEncodingRule(LdfReader* reader) {
  ParserState& parser = reader->parser;
  if (!(parser.found & TK_IDENTIFIER)) return reject(reader, ERR_UNEXPECTED);
  uint32_t keyword = matchTokenKeyword(reader, kEncodingKeywords);
  if (keyword == 0) return reject(reader, ERR_UNEXPECTED);
  EncodingValue rule;
  initEncodingValue(&rule);  // kind 0 until the rule's statement gives it one
  RecordArray* rules = &currentType(reader)->values;
  if (!appendCopy(rules, &rule, 1)) return rejectForMemory(reader);
  parser.subRecord = at(rules, size(rules) - 1);
  parser.context = CtxEncodingTypeDef + keyword;
  parser.step = 0;
  return accept(reader, kEncodingKeywordExpects[keyword - 1]);
}

void closeEncodingType(LdfReader* reader) {
  currentType(reader)->defined = 1;
}

StepResult continueLogicalValue(LdfReader* reader, uint32_t kind) {
  return applyTransition(reader, kind, kLogicalValue);
}

StepResult continuePhysicalValue(LdfReader* reader, uint32_t kind) {
  return applyTransition(reader, kind, kPhysicalValue);
}

void endBcdValue(LdfReader* reader) {
  currentRule(reader)->kind = BcdValue;
}

void endAsciiValue(LdfReader* reader) {
  currentRule(reader)->kind = AsciiValue;
}

StepResult startRepresentationStatement(LdfReader* reader) {
  ParserState& parser = reader->parser;
  if (!(parser.found & TK_IDENTIFIER)) return reject(reader, ERR_UNEXPECTED);
  uint32_t index = 0;
  if (!readEncodingType(reader, &index)) return rejectForMemory(reader);
  parser.step = index;
  parser.context = CtxSignalRepresentationDef;
  return accept(reader, TK_COLON);
}

StepResult continueRepresentation(LdfReader* reader, uint32_t kind) {
  return applyTransition(reader, kind, kRepresentation);
}

}  // namespace lindec
