/*
 * Writes the parser's diagnostics to the reader's log, wording them from the parser state, the
 * context stack and the current token. A report is put together from several print calls,
 * beginning with the location and ending with the newline, so nothing else may be logged in
 * between. Masks and context numbers become words through the tables in the headers.
 */
#include "ldf/parser_messages.h"

#include "ldf/log_location.h"
#include "ldf/parser_contexts.h"
#include "ldf/token_kinds.h"
#include "ldf/tokenizer.h"
#include "support/log_sink.h"

namespace lindec {

namespace {

// Kinds whose text a message shows: the words, not the delimiters.
constexpr uint32_t kKindsWithText = TK_IDENTIFIER | TK_STRING | TK_NUMBER | TK_HEXNUMBER | TK_FLOAT;

uint32_t blockContext(const LdfReader* reader) {
  // The result of peek is not tested, so this preset is the answer whenever peek stores nothing.
  uint32_t context = CtxGlobal;
  peek(&reader->contextStack, &context, 0);
  return context;
}

void printTokenText(LdfReader* reader) {
  char text[kMessageTextLimit + 1];
  messageTokenText(reader, text, kMessageTextLimit);
  print(reader->log, " '%s'", text);
}

}  // namespace

void printKindMask(LdfReader* reader, uint32_t mask) {
  LogSink* log = reader->log;
  if (mask == 0) {
    print(log, " '%s'", kTokenKindNames[0]);
    return;
  }
  for (uint32_t bit = 0; bit < kTokenKindCount; ++bit) {
    if (!(mask & (1u << bit))) continue;
    print(log, " '%s'", kTokenKindNames[bit + 1]);
    // A comma follows only if higher bits remain: 0x0018 prints " ';', ','", with no comma after
    // the last name.
    if (mask >> (bit + 1)) print(log, ",");
  }
}

void reportUnexpected(LdfReader* reader) {
  const ParserState& parser = reader->parser;
  LogSink* log = reader->log;
  logLocation(reader);
  if (parser.expected != 0) {
    print(log, " ERROR: expected token");
    printKindMask(reader, parser.expected);
    print(log, " in '%s' context, but found", contextName(parser.context));
  } else {
    print(log, " ERROR: expected '%s' context, but found", contextName(blockContext(reader)));
  }
  printKindMask(reader, parser.found);
  // Kind 0 has no telling name, so its text is shown; delimiters, "kbps" and "ms" are already
  // spelled out by their kind.
  if (parser.found == 0 || (parser.found & kKindsWithText)) printTokenText(reader);
  print(log, "!\n");
}

void reportSkipped(LdfReader* reader) {
  char text[kMessageTextLimit + 1];
  messageTokenText(reader, text, kMessageTextLimit);
  logLocation(reader);
  print(reader->log, " INFO: tokens skipped till token '%s', context is now '%s'.\n", text,
        contextName(blockContext(reader)));
}

void reportVersionFormat(LdfReader* reader) {
  char text[kMessageTextLimit + 1];
  messageTokenText(reader, text, kMessageTextLimit);
  logLocation(reader);
  print(reader->log, " ERROR: string '%s' has wrong format! \"00.01\" to \"99.99\" expected.\n",
        text);
}

}  // namespace lindec
