#include "ldf/parser.h"

#include "ldf/grammar.h"
#include "ldf/link.h"
#include "ldf/parser_messages.h"
#include "ldf/token_kinds.h"
#include "ldf/tokenizer.h"

namespace lindec {

namespace {

// The kinds a continuing statement is matched by, in the order they are
// tried; a number and a hexnumber are one test.
constexpr uint32_t kKindOrder[] = {
    TK_LBRACE, TK_COLON, TK_SEMICOLON,  TK_COMMA,  TK_EQUALS,
    TK_KBPS,   TK_MS,    TK_IDENTIFIER, TK_STRING, TK_NUMBER | TK_HEXNUMBER,
    TK_FLOAT,
};

uint32_t blockContext(const LdfReader* reader) {
  uint32_t context = CtxGlobal;
  peek(&reader->contextStack, &context, 0);
  return context;
}

bool fatal(const LdfReader* reader) {
  return reader->status != ReaderStatus::Ok && reader->status != ReaderStatus::EndOfFile;
}

// Leaves the innermost block: the context that opened it becomes current.
void leaveBlock(LdfReader* reader) {
  ParserState& parser = reader->parser;
  parser.depth -= 1;
  pop(&reader->contextStack, &parser.context);
  if (parser.depth > 0) parser.pending = TK_RBRACE;
}

// The character of a one-character word, or 0.
char delimiterOf(const LdfReader* reader) {
  const LdfToken& token = reader->token;
  if (!(token.classFlags & IDENTIFIER) || token.textLength != 1 ||
      token.textOffset != kPlainTextOffset) {
    return 0;
  }
  return tokenText(reader)[0];
}

int openBlock(LdfReader* reader) {
  ParserState& parser = reader->parser;
  const ContextRules& rules = contextRules(parser.context);
  if (rules.openBlock) rules.openBlock(reader);
  if (!push(&reader->contextStack, parser.context)) {
    reader->status = ReaderStatus::DataMemory;
    return 0;
  }
  parser.depth += 1;
  parser.expected = 0;
  parser.pending = TK_RBRACE;  // a '}' may close an empty block
  return 1;
}

void endStatement(LdfReader* reader) {
  ParserState& parser = reader->parser;
  const ContextRules& rules = contextRules(parser.context);
  if (rules.endStatement) rules.endStatement(reader);
  parser.expected = 0;
  if (parser.depth > 0) parser.pending = TK_RBRACE;
}

int continueStatement(LdfReader* reader) {
  ParserState& parser = reader->parser;
  for (uint32_t kind : kKindOrder) {
    if (!(parser.expected & parser.found & kind)) continue;
    if (kind == TK_LBRACE) return openBlock(reader);
    if (kind == TK_SEMICOLON) {
      endStatement(reader);
      return 1;
    }
    const ContextRules& rules = contextRules(parser.context);
    if (!rules.continueStatement) continue;
    StepResult result = rules.continueStatement(reader, kind & ~TK_HEXNUMBER);
    if (result == StepNoTransition) continue;
    return result == StepAccepted;
  }
  return reject(reader, ERR_UNEXPECTED);
}

}  // namespace

int parseToken(LdfReader* reader) {
  ParserState& parser = reader->parser;
  parser.errorKind = ERR_NONE;
  if (reader->token.classFlags == COMMENT) return 1;
  parser.found = tokenKind(reader);
  const uint32_t block = blockContext(reader);

  if (parser.pending != 0) {
    uint32_t pending = parser.pending;
    parser.pending = 0;
    if ((pending & TK_RBRACE) && parser.found == TK_RBRACE) {
      if (parser.depth > 0) leaveBlock(reader);
      const ContextRules& rules = contextRules(block);
      if (rules.closeBlock) rules.closeBlock(reader);
      return 1;
    }
  }

  // An unquoted protocol version such as 2.0 reads as the version string.
  if ((parser.expected & TK_FLOAT) && (parser.found & TK_FLOAT) &&
      parser.context == CtxAttrLinProtocol) {
    parser.expected = TK_STRING;
    parser.found = TK_STRING;
  }

  if (parser.expected != 0) return continueStatement(reader);
  const ContextRules& rules = contextRules(block);
  if (!rules.startStatement) return reject(reader, ERR_UNEXPECTED);
  return rules.startStatement(reader) == StepAccepted;
}

int skipToRecovery(LdfReader* reader) {
  ParserState& parser = reader->parser;
  parser.expected = 0;
  uint32_t braces = 0;
  for (;;) {
    char c = delimiterOf(reader);
    if (c == '{') {
      braces += 1;
    } else if (c == '}' && braces == 0) {
      // The '}' closes the enclosing block, without its close effect: the
      // block's record stays as the rejected statement left it.
      if (parser.depth > 0) leaveBlock(reader);
      return 1;
    } else if (c == '}') {
      braces -= 1;
      if (braces == 0) {  // the end of the skipped block
        if (parser.depth > 0) parser.pending = TK_RBRACE;
        return 1;
      }
    } else if (c == ';' && braces == 0) {
      if (parser.depth > 0) parser.pending = TK_RBRACE;
      return 1;
    }
    if (!nextToken(reader)) return 0;
  }
}

int parseLdf(LdfReader* reader, LdfDatabase* database) {
  reader->database = database;
  while (nextToken(reader)) {
    if (parseToken(reader)) continue;
    if (fatal(reader)) return 0;
    switch (reader->parser.errorKind) {
      case ERR_NONE:
        break;
      case ERR_UNEXPECTED:
        reportUnexpected(reader);
        if (skipToRecovery(reader)) reportSkipped(reader);
        break;
      case ERR_VERSION:
        reportVersionFormat(reader);
        if (skipToRecovery(reader)) reportSkipped(reader);
        break;
      case ERR_SKIP:
        // The definition's warning is logged; say where reading goes on.
        if (skipToRecovery(reader)) reportSkipped(reader);
        break;
      default:  // ERR_IGNORE: a construct that is not read, skipped silently
        skipToRecovery(reader);
        break;
    }
  }
  if (fatal(reader)) return 0;
  // The database is complete: link it. Its findings are logged; only a
  // link pass without working memory fails the load.
  if (linkDatabase(database, &reader->parser, reader->log)) return 1;
  reader->status = ReaderStatus::DataMemory;
  return 0;
}

}  // namespace lindec
