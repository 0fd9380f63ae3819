/*
 * Runs the decoder's tokenizer over one file and collects its tokens as plain words. A temporary
 * host and decoder instance exist just to serve the reader, so the order is instance, reader,
 * token loop, final status, close.
 */
#include "decoder_access/ldf_words.h"

#include "decoder_access/ldf_file_error.h"
#include "host/host.h"
#include "instance/lin_decoder.h"
#include "ldf/reader.h"
#include "ldf/token_kinds.h"
#include "ldf/tokenizer.h"

namespace lindec::access {

namespace {

// The token constants are tested as bit masks and the first match wins, so the order matters for a
// kind with several bits set. The unit tokens TK_MS and TK_KBPS count as words, like identifiers.
LdfWord::Kind wordKind(uint32_t kind) {
  if (kind & TK_LBRACE) return LdfWord::Kind::LeftBrace;
  if (kind & TK_RBRACE) return LdfWord::Kind::RightBrace;
  if (kind & TK_COMMA) return LdfWord::Kind::Comma;
  if (kind & TK_SEMICOLON) return LdfWord::Kind::Semicolon;
  if (kind & TK_COLON) return LdfWord::Kind::Colon;
  if (kind & TK_STRING) return LdfWord::Kind::String;
  if (kind & (TK_NUMBER | TK_HEXNUMBER | TK_FLOAT)) return LdfWord::Kind::Number;
  if (kind & (TK_IDENTIFIER | TK_MS | TK_KBPS)) return LdfWord::Kind::Word;
  return LdfWord::Kind::Other;
}

}  // namespace

bool readLdfWords(const std::string& path, std::vector<LdfWord>* words, std::string* error) {
  host::Host host;
  LinDecoder decoder;
  LdfReader reader{};
  // An instance that does not start has read nothing: that is no file's fault.
  if (!initDecoder(&decoder, host.proto())) {
    *error = ldfFileError(LdfFileProblem::NoInstance, path);
    return false;
  }
  if (!openReader(&reader, &decoder.log, path.c_str(), kReadBufferSize)) {
    closeReader(&reader);
    *error = ldfFileError(LdfFileProblem::CannotOpen, path);
    return false;
  }
  while (nextToken(&reader)) {
    if (reader.token.textOffset == kCommentTextOffset) continue;
    // The text is copied by its length, so the words outlive the reader, decoder and host, which
    // are locals here.
    words->push_back(LdfWord{wordKind(tokenKind(&reader)),
                             std::string(tokenText(&reader), reader.token.textLength),
                             reader.token.startLine});
  }
  // nextToken also returns false when it fails, so the status tells a complete read from a broken
  // one. It is read before the reader is closed. After a failure the words gathered so far remain
  // in *words.
  const bool ended = reader.status == ReaderStatus::EndOfFile;
  closeReader(&reader);
  if (!ended) {
    *error = ldfFileError(LdfFileProblem::CannotReadToEnd, path);
    return false;
  }
  return true;
}

}  // namespace lindec::access
