// LIN_description_file;
// LIN_protocol_version = "2.1";
// LIN_language_version = "2.1";
// LIN_speed = 19.2 kbps;
// Channel_name = "DB";
// <section keyword> { ... }
#include "ldf/grammar_header.h"

#include "ldf/database.h"
#include "ldf/parser_conversions.h"
#include "ldf/token_kinds.h"
#include "ldf/tokenizer.h"

namespace lindec {

namespace {

// A keyword's number is the context it starts.
// ORDER ParserContext (1 to 19)
constexpr char kSectionKeywords[][kKeywordSize] = {
    "LIN_description_file",   "LIN_protocol_version",
    "LIN_language_version",   "LIN_speed",
    "Channel_name",           "Nodes",
    "Node_attributes",        "Signals",
    "Diagnostic_signals",     "Frames",
    "Diagnostic_frames",      "Sporadic_frames",
    "Event_triggered_frames", "Signal_encoding_types",
    "Signal_representation",  "composite",
    "Schedule_tables",        "Signal_groups",
    "dynamic_frames",         "",
};
// Nineteen keywords and the closing empty row. A keyword added to the table but not to the enum
// stops the build here; two swapped rows would not.
static_assert(sizeof(kSectionKeywords) / sizeof(kSectionKeywords[0]) == CtxDynamicFrames + 1);

// What follows each keyword.
constexpr uint32_t sectionExpects(uint32_t keyword) {
  if (keyword == CtxLinDescriptionFile) return TK_SEMICOLON;
  // Relies on the order of the context numbers: 2 to 5 are assignments, 6 and up open a block, so
  // Signals (8) expects '{'.
  return keyword <= CtxChannelName ? TK_EQUALS : TK_LBRACE;
}

}  // namespace

// The number of the matched keyword is used directly as the new context, with 0 meaning no match.
StepResult startGlobalStatement(LdfReader* reader) {
  ParserState& parser = reader->parser;
  if (!(parser.found & TK_IDENTIFIER)) return reject(reader, ERR_UNEXPECTED);
  uint32_t keyword = matchTokenKeyword(reader, kSectionKeywords);
  if (keyword == 0) return reject(reader, ERR_UNEXPECTED);
  // The header keyword is exempt because its own ';' is what sets headerSeen, through
  // endDescriptionFile.
  if (keyword != CtxLinDescriptionFile && !parser.headerSeen) {
    // Without the header this is no LDF: the parse ends here.
    reader->status = ReaderStatus::WrongInput;
    // The status set above carries the failure, so no parse error is given with it.
    return reject(reader, ERR_NONE);
  }
  // Both fields are set before the test for ignored sections, so a section rejected there already
  // has its own context and expects its '{'.
  parser.context = keyword;
  parser.expected = sectionExpects(keyword);
  // Covers Schedule_tables, Signal_groups and dynamic_frames (17 to 19) by range; a context
  // inserted between them would be ignored too.
  bool skippedSection = keyword >= CtxScheduleTables && keyword <= CtxDynamicFrames;
  // Composite is read only when a configuration was requested.
  bool unwantedComposite = keyword == CtxComposite && reader->database->compositeConfig == nullptr;
  if (skippedSection || unwantedComposite) return reject(reader, ERR_IGNORE);
  return StepAccepted;
}

// Keeps no step: the token's kind and the context together select the action, and each accept
// names the one kind that may follow. LIN_speed thus goes from '=' to a float, to kbps, to ';'.
StepResult continueHeaderStatement(LdfReader* reader, uint32_t kind) {
  LdfDatabase* database = reader->database;
  const uint32_t context = reader->parser.context;
  switch (kind) {
    case TK_EQUALS:
      // The header keyword takes no value, only its ';'.
      if (context == CtxLinDescriptionFile) return StepNoTransition;
      return accept(reader, context == CtxLinSpeed ? TK_FLOAT : TK_STRING);
    case TK_STRING:
      if (context == CtxLinProtocolVersion || context == CtxLinLanguageVersion) {
        // The language version later selects the form of event-triggered frames and of
        // LIN_protocol, so it has to be stored before those sections are read.
        LinVersion* version = context == CtxLinProtocolVersion ? &database->protocolVersion
                                                               : &database->languageVersion;
        if (!parseVersion(reader, version)) return reject(reader, ERR_VERSION);
        return accept(reader, TK_SEMICOLON);
      }
      if (context == CtxChannelName) {
        copyTokenText(reader, database->channelName, kNameTextLimit);
        return accept(reader, TK_SEMICOLON);
      }
      return StepNoTransition;
    case TK_FLOAT:
      if (context != CtxLinSpeed) return StepNoTransition;
      parseFloat(reader, &database->speedKbps);
      return accept(reader, TK_KBPS);
    case TK_KBPS:
      return context == CtxLinSpeed ? accept(reader, TK_SEMICOLON) : StepNoTransition;
    default:
      return StepNoTransition;
  }
}

void endDescriptionFile(LdfReader* reader) {
  reader->parser.headerSeen = 1;
}

}  // namespace lindec
