/*
 * Maps parser contexts to the functions that handle their tokens, and runs the transition tables
 * that move a statement forward. The map is built at compile time as an array indexed by context
 * number, so a lookup is one bounds check and one read. Handlers such as continueRepresentation
 * pass their own table and the token's kind to applyTransition and return its result. The shared
 * state is the reader's ParserState, where a matching row writes the expected mask and step before
 * its effect runs.
 */
#include "ldf/grammar.h"

#include <utility>

#include "ldf/grammar_header.h"
// section includes
#include "ldf/grammar_encodings.h"
#include "ldf/grammar_frames.h"
#include "ldf/grammar_nodes.h"
#include "ldf/grammar_signals.h"

namespace lindec {

namespace {

constexpr ContextRules kNoRules = {};

// The last three rules share one signature, so putting a handler in the wrong one of those
// positions still compiles.
constexpr ContextRules rulesFor(uint32_t context) {
  switch (context) {
    case CtxGlobal:
      return {startGlobalStatement, nullptr, nullptr, nullptr, nullptr};
    case CtxLinDescriptionFile:
      return {nullptr, continueHeaderStatement, endDescriptionFile, nullptr, nullptr};
    case CtxLinProtocolVersion:
    case CtxLinLanguageVersion:
    case CtxLinSpeed:
    case CtxChannelName:
      return {nullptr, continueHeaderStatement, nullptr, nullptr, nullptr};
      // Each section's contexts follow its marker; each entry lists
      // {startStatement, continueStatement, endStatement, openBlock, closeBlock}.
      // section: nodes, node attributes, composite (grammar_nodes.cpp)
    case CtxNodes:
      return {startNodesStatement, nullptr, nullptr, nullptr, nullptr};
    case CtxNodesMaster:
      return {nullptr, continueMasterStatement, nullptr, nullptr, nullptr};
    case CtxNodesSlaves:
      return {nullptr, continueSlavesStatement, nullptr, nullptr, nullptr};
    case CtxNodeAttributes:
      return {startNodeAttributesStatement, nullptr, nullptr, nullptr, nullptr};
    case CtxNodeAttributeDef:
      return {startAttributeStatement, nullptr, nullptr, nullptr, closeNodeAttributeBlock};
    case CtxAttrLinProtocol:
    case CtxAttrConfiguredNad:
    case CtxAttrInitialNad:
    case CtxAttrProductId:
    case CtxAttrResponseError:
      return {nullptr, continueAttributeStatement, nullptr, nullptr, nullptr};
      // configurable_frames (28) turns into 34 or 35 at once; 29 to 33 are skipped.
    case CtxConfigurableFrames20:
      return {startConfigurableFrame, continueConfigurableFrame, nullptr, nullptr, nullptr};
    case CtxConfigurableFrames21:
      return {startConfigurableFrame, nullptr, nullptr, nullptr, nullptr};
    case CtxComposite:
      return {startCompositeStatement, nullptr, nullptr, nullptr, nullptr};
    case CtxCompositeConfiguration:
      // One context serves both the name before the '{' and the composite nodes inside the block,
      // hence a continue rule beside a start rule.
      return {startCompositeNodeStatement, continueConfigurationStatement, nullptr, nullptr,
              closeConfigurationBlock};
    case CtxCompositeNodeDef:
      // After a comma the continue rule sets the expected mask to 0, so the next logical node
      // comes in through the start rule.
      return {startLogicalNodeStatement, continueLogicalNodeList, nullptr, nullptr, nullptr};
      // section: signals, encoding types, representations (grammar_signals.cpp)
    case CtxSignals:
      return {startSignalStatement, nullptr, nullptr, nullptr, nullptr};
    case CtxDiagnosticSignals:
      return {startDiagnosticSignalStatement, nullptr, nullptr, nullptr, nullptr};
    case CtxSignalDef:
      return {startInitValues, continueSignalDefinition, endSignalDefinition, nullptr,
              closeInitValues};
    case CtxSignalInitValues:
      return {nullptr, continueInitValues, nullptr, nullptr, nullptr};
    case CtxDiagnosticSignalDef:
      return {nullptr, continueDiagnosticSignalDefinition, endDiagnosticSignalDefinition, nullptr,
              nullptr};
    case CtxSignalEncodingTypes:
      return {startEncodingTypeStatement, nullptr, nullptr, nullptr, nullptr};
    case CtxEncodingTypeDef:
      return {startEncodingRule, nullptr, nullptr, nullptr, closeEncodingType};
    case CtxEncodingLogicalValue:
      return {nullptr, continueLogicalValue, nullptr, nullptr, nullptr};
    case CtxEncodingPhysicalValue:
      return {nullptr, continuePhysicalValue, nullptr, nullptr, nullptr};
    case CtxEncodingBcdValue:
      // Only ';' may follow the keyword, so there is nothing to continue; the end rule gives the
      // encoding rule its kind.
      return {nullptr, nullptr, endBcdValue, nullptr, nullptr};
    case CtxEncodingAsciiValue:
      return {nullptr, nullptr, endAsciiValue, nullptr, nullptr};
    case CtxSignalRepresentation:
      return {startRepresentationStatement, nullptr, nullptr, nullptr, nullptr};
    case CtxSignalRepresentationDef:
      return {nullptr, continueRepresentation, nullptr, nullptr, nullptr};
      // section: frames (grammar_frames.cpp)
    case CtxFrames:
      return {startUnconditionalFrame, nullptr, nullptr, nullptr, nullptr};
    case CtxFrameDef:
      // The open rule supplies a length when the size was left out: identifier 0x25 gives 0x25 >>
      // 4 = 2, which selects 4 bytes.
      return {startFrameSignal, continueUnconditionalFrame, nullptr, openUnconditionalFrameBlock,
              closeFrameBlock};
    case CtxFrameSignals:
    case CtxDiagnosticFrameSignals:
      return {nullptr, continueFrameSignal, nullptr, nullptr, nullptr};
    case CtxDiagnosticFrames:
      return {startDiagnosticFrame, nullptr, nullptr, nullptr, nullptr};
    case CtxDiagnosticFrameDef:
      // No open rule is needed, because reading the identifier already sets the length to 8.
      return {startDiagnosticFrameSignal, continueDiagnosticFrame, nullptr, nullptr,
              closeFrameBlock};
    case CtxSporadicFrames:
      return {startSporadicFrame, nullptr, nullptr, nullptr, nullptr};
    case CtxSporadicFrameDef:
      return {nullptr, continueSporadicFrame, nullptr, nullptr, nullptr};
    case CtxEventTriggeredFrames:
      return {startEventTriggeredFrame, nullptr, nullptr, nullptr, nullptr};
    case CtxEventTriggeredFrameDef:
      return {nullptr, continueEventTriggeredFrame, endEventTriggeredFrame, nullptr, nullptr};
    default:
      // A context without a case gets five null rules and still fills its slot, so later contexts
      // keep their index.
      return kNoRules;
  }
}

// Expands to rulesFor(0), rulesFor(1) and so on up to kContextCount - 1, which makes an entry's
// position its context number.
template <uint32_t... Contexts>
constexpr auto makeTable(std::integer_sequence<uint32_t, Contexts...>) {
  struct Table {
    ContextRules rules[kContextCount];
  };
  return Table{{rulesFor(Contexts)...}};
}

// ORDER ParserContext
constexpr auto kGrammar = makeTable(std::make_integer_sequence<uint32_t, kContextCount>{});

}  // namespace

StepResult applyTransition(LdfReader* reader, uint32_t kind, const Transition* table, size_t rows) {
  ParserState& parser = reader->parser;
  for (size_t i = 0; i < rows; ++i) {
    const Transition& row = table[i];
    // Kinds are compared for equality, so `kind` must be a single bit and not a mask. The first
    // fitting row wins, so a kAnyStep row hides later rows of the same kind.
    if (row.kind != kind || (row.step != kAnyStep && row.step != parser.step)) continue;
    // Set before the effect so that the effect can widen it: readPublisher adds TK_LBRACE to the
    // row's TK_COMMA before language 2.1, which a later assignment would wipe out.
    parser.expected = row.then;
    // Some statements keep an index in `step`, such as the encoding type in a representation;
    // kSameStep leaves it intact.
    if (row.nextStep != kSameStep) parser.step = row.nextStep;
    // A rejecting effect does not undo the new mask and step.
    if (row.effect != nullptr && !row.effect(reader)) return StepRejected;
    return StepAccepted;
  }
  // Nothing in the parser state has changed here, so another kind can be tried for the same token.
  return StepNoTransition;
}

// The reference is to a constant with static storage, so it stays valid; a context out of range
// gets the empty rules.
const ContextRules& contextRules(uint32_t context) {
  return context < kContextCount ? kGrammar.rules[context] : kNoRules;
}

}  // namespace lindec
