#include "ldf/tokenizer_dump.h"

#include "ldf/log_location.h"
#include "ldf/token_kinds.h"
#include "ldf/tokenizer.h"

namespace lindec {

namespace {

// " 'A', 'B'" for the set flags from the lowest, or the name of no class.
void printClassNames(FILE* stream, uint32_t classFlags) {
  if (classFlags == 0) {
    std::fprintf(stream, " '%s'", kClassFlagNames[0]);
    return;
  }
  for (uint32_t bit = 0; bit < kClassFlagCount; ++bit) {
    uint32_t flag = 1u << bit;
    if (!(classFlags & flag)) continue;
    std::fprintf(stream, " '%s'", kClassFlagNames[bit + 1]);
    // Separates from the next set flag, wherever it is: "'NUMBER', 'FLOAT'".
    if (classFlags & ~((flag << 1) - 1)) std::fputc(',', stream);
  }
}

}  // namespace

int dumpBuffer(LdfReader* reader, FILE* stream) {
  uint32_t count = size(&reader->buffer);
  if (count == 0) {
    std::fputs("BUFFER ERROR!\n", stream);
    return 0;
  }
  std::fwrite(range(&reader->buffer, 0, count), 1, count, stream);
  consume(&reader->buffer, count);
  // The token's characters are gone; consuming them again would drop input.
  reader->token.scanLength = 0;
  reader->token.textOffset = 0;
  reader->token.textLength = 0;
  return 1;
}

int dumpTokens(LdfReader* reader) {
  while (nextToken(reader)) {
    logLocation(reader);
    printClassNames(stderr, reader->token.classFlags);
    uint32_t scanned = reader->token.scanLength;
    const void* characters = range(&reader->buffer, 0, scanned);
    if (characters != nullptr) {
      std::fputs(" token found: '", stderr);
      std::fwrite(characters, 1, scanned, stderr);
      std::fputs("'\n", stderr);
    } else {
      std::fprintf(stderr, " token error: nextTokenOffset = %u, actBufferSize = %u\n", scanned,
                   size(&reader->buffer));
    }
  }
  return reader->status == ReaderStatus::EndOfFile || reader->status == ReaderStatus::Ok ? 1 : 0;
}

}  // namespace lindec
