#include "ldf/grammar.h"

#include <utility>

#include "ldf/grammar_header.h"
// section includes

namespace lindec {

namespace {

constexpr ContextRules kNoRules = {};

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
      // section: signals, encoding types, representations (grammar_signals.cpp)
      // section: frames (grammar_frames.cpp)
    default:
      return kNoRules;
  }
}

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

const ContextRules& contextRules(uint32_t context) {
  return context < kContextCount ? kGrammar.rules[context] : kNoRules;
}

}  // namespace lindec
