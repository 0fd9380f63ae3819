#include "frame/node_configuration_texts.h"

#include <cstdio>

#include "frame/protected_id.h"
#include "instance/lin_decoder.h"
#include "support/log_sink.h"

namespace lindec {

namespace {

// A part of a text: a format taking a name and a byte (a format may leave
// the byte unused).
struct TextPiece {
  const char* format;
  const char* name;
  uint8_t value;
};

constexpr const char* kNadChange = "'%s' <- 0x%02hhX (NAD)";
constexpr const char* kFrameIdChange = "'%s' <- 0x%02hhX (ID)";

// Range pieces by their place in the text.
struct RangeFormats {
  const char* inner;
  const char* last;
};
constexpr RangeFormats kRangeAssigned = {"'%s' <- 0x%02hhX,  ", "'%s' <- 0x%02hhX  (IDs)"};
constexpr RangeFormats kRangeDisabled = {"'%s' disabled, ", "'%s' disabled (IDs)"};
constexpr uint8_t kDisablingPid = 0x00;

// The length of one piece; negative only if the C library refuses the format.
int measure(const TextPiece& piece) {
  return std::snprintf(nullptr, 0, piece.format, piece.name, piece.value);
}

// Formats the pieces one after another into a host buffer of exactly their
// length and stores it. 0 when the host has no memory for the buffer or the
// table.
uint32_t storePieces(LinDecoder* decoder, const TextPiece* pieces, uint32_t count) {
  uint64_t length = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int piece = measure(pieces[i]);
    if (piece < 0) return 0;
    length += static_cast<uint64_t>(piece);
  }
  auto* text = static_cast<char*>(allocateThrough(ownerOf(decoder), length + 1));
  if (text == nullptr) return 0;
  uint64_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int written = formatBounded(text + at, length + 1 - at, pieces[i].format, pieces[i].name,
                                      pieces[i].value);
    if (written < 0) return 0;
    at += static_cast<uint64_t>(written);
  }
  return storeText(decoder, text);
}

}  // namespace

uint32_t nadChangeText(LinDecoder* decoder, const char* node, uint8_t nad) {
  const TextPiece piece = {kNadChange, node, nad};
  return storePieces(decoder, &piece, 1);
}

uint32_t frameIdChangeText(LinDecoder* decoder, const char* frame, uint8_t id) {
  const TextPiece piece = {kFrameIdChange, frame, id};
  return storePieces(decoder, &piece, 1);
}

uint32_t rangeChangeText(LinDecoder* decoder, const RangeChange* changes, uint32_t count) {
  if (count == 0 || count > kMaxRangeChanges) return 0;
  TextPiece pieces[kMaxRangeChanges];
  for (uint32_t i = 0; i < count; ++i) {
    const RangeChange& change = changes[i];
    const RangeFormats& formats = change.pid == kDisablingPid ? kRangeDisabled : kRangeAssigned;
    pieces[i] = {i + 1 == count ? formats.last : formats.inner, change.frame,
                 static_cast<uint8_t>(change.pid & kFrameIdMask)};
  }
  return storePieces(decoder, pieces, count);
}

}  // namespace lindec
