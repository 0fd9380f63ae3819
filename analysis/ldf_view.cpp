// The analysis's one door into the decoder's code: its LDF load, database
// lookups and tokenizer. Everything here answers in standard types.
#include "analysis/ldf_view.h"

#include <cstring>

#include "host/host.h"
#include "ldf/database.h"
#include "ldf/database_assignments.h"
#include "ldf/database_lookup.h"
#include "ldf/reader.h"
#include "ldf/token_kinds.h"
#include "ldf/tokenizer.h"
#include "plugin/lin_decoder.h"
#include "plugin/load_ldf.h"

namespace lindec::analysis {

namespace {

const LdfDatabase* asDatabase(const void* database) {
  return static_cast<const LdfDatabase*>(database);
}

// Copies `value` into a decoder text field, refusing what does not fit.
bool fitInto(char* field, size_t size, const std::string& value) {
  if (value.size() >= size || value.find('\0') != std::string::npos) return false;
  std::memcpy(field, value.c_str(), value.size() + 1);
  return true;
}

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

struct LdfView::Loaded {
  std::unique_ptr<host::Host> host = std::make_unique<host::Host>();
};

LdfView::LdfView() = default;
LdfView::~LdfView() = default;
LdfView::LdfView(LdfView&&) noexcept = default;
LdfView& LdfView::operator=(LdfView&&) noexcept = default;

LdfView LdfView::ofDecoder(const void* decoderInstance) {
  LdfView view;
  if (decoderInstance != nullptr) {
    view.database_ = static_cast<const LinDecoder*>(decoderInstance)->database;
  }
  return view;
}

std::optional<LdfView> LdfView::load(const std::string& path, const std::string& compositeConfig,
                                     std::string* error) {
  LdfView view;
  view.loaded_ = std::make_unique<Loaded>();
  host::Host& host = *view.loaded_->host;
  auto* decoder = static_cast<LinDecoder*>(host.arena().allocate(sizeof(LinDecoder)));
  if (decoder == nullptr || !initDecoder(decoder, host.proto())) {
    *error = "out of memory";
    return std::nullopt;
  }
  if (!fitInto(decoder->ldf, sizeof decoder->ldf, path) ||
      !fitInto(decoder->compositeConfig, sizeof decoder->compositeConfig, compositeConfig)) {
    *error = "the LDF path or configuration is too long";
    return std::nullopt;
  }
  if (!loadLdf(decoder) || decoder->database == nullptr) {
    *error = "the LDF '" + path + "' does not load";
    return std::nullopt;
  }
  view.database_ = decoder->database;
  return view;
}

bool LdfView::empty() const {
  return database_ == nullptr;
}

std::optional<double> LdfView::speedBaud() const {
  if (database_ == nullptr || !(asDatabase(database_)->speedKbps > 0)) return std::nullopt;
  return asDatabase(database_)->speedKbps * 1000;
}

std::optional<LdfFrameFacts> LdfView::frameById(uint8_t id, uint32_t generation) const {
  uint32_t index = 0;
  if (database_ == nullptr || !findFrameById(asDatabase(database_), id, generation, &index)) {
    return std::nullopt;
  }
  const LdfFrame* frame = getFrame(asDatabase(database_), index);
  return LdfFrameFacts{frame->name, frame->length};
}

bool LdfView::hasFrame(const std::string& name) const {
  uint32_t index = 0;
  if (database_ == nullptr || !findFrame(asDatabase(database_), name.c_str(), &index)) return false;
  return getFrame(asDatabase(database_), index)->defined != 0;
}

bool readLdfWords(const std::string& path, std::vector<LdfWord>* words, std::string* error) {
  host::Host host;
  LinDecoder decoder;
  LdfReader reader{};
  if (!initDecoder(&decoder, host.proto()) ||
      !openReader(&reader, &decoder, path.c_str(), kReadBufferSize)) {
    closeReader(&reader);
    *error = "cannot read LDF '" + path + "'";
    return false;
  }
  while (nextToken(&reader)) {
    if (reader.token.textOffset == kCommentTextOffset) continue;
    const char* text = tokenText(&reader);
    words->push_back(LdfWord{wordKind(tokenKind(&reader)),
                             std::string(text, reader.token.textLength), reader.token.startLine});
  }
  const bool ended = reader.status == ReaderStatus::EndOfFile;
  closeReader(&reader);
  if (!ended) {
    *error = "the LDF '" + path + "' could not be read to its end";
    return false;
  }
  return true;
}

}  // namespace lindec::analysis
