/*
 * Sets up a decoder instance, hands its options to the LDF loader and keeps a table of text
 * pointers whose ids start at 1, leaving 0 to mean no text.
 */
#include "instance/lin_decoder.h"

#include <cstring>

#include "ldf/load_ldf.h"

namespace lindec {

namespace {

constexpr uint32_t kInitialTextCapacity = 16;

}  // namespace

int initDecoder(LinDecoder* decoder, ProtoHost* host) {
  std::memset(decoder, 0, sizeof(*decoder));
  release(&decoder->texts);
  return init(&decoder->log, host);
}

uint32_t storeText(LinDecoder* decoder, char* text) {
  // The table is created on first use, which depends on initDecoder having released it.
  if (decoder->texts.status == StatusDisabled &&
      !init(&decoder->texts, sizeof(char*), kInitialTextCapacity, ownerOf(decoder))) {
    return 0;
  }
  if (!appendCopy(&decoder->texts, &text, 1)) return 0;
  // The first text sits at index 0 and gets id 1.
  return size(&decoder->texts);
}

const char* textById(const LinDecoder* decoder, uint32_t id) {
  if (id == 0) return nullptr;
  char* const* slot = elementAt<char*>(&decoder->texts, id - 1);
  return slot != nullptr ? *slot : nullptr;
}

int loadLdf(LinDecoder* decoder, ReaderStatus* finalStatus) {
  return loadLdf(&decoder->log, decoder->ldf, decoder->compositeConfig, &decoder->database,
                 finalStatus);
}

}  // namespace lindec
