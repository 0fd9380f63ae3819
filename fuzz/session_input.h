// The built-session form of the capture-reader fuzz input: a choice byte,
// a chunk byte, the metadata text up to the first NUL, then the logic data.
// The seed maker writes real sessions in the same form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lindec::fuzz {

constexpr uint8_t kBuiltSession = 6;

struct SessionInput {
  const uint8_t* metadata = nullptr;
  size_t metadataSize = 0;
  const uint8_t* logic = nullptr;
  size_t logicSize = 0;
  size_t chunks = 1;  // 1 to 4 logic entries
};

inline SessionInput parseSessionInput(const uint8_t* data, size_t size) {
  SessionInput input;
  if (size < 2) return input;
  input.chunks = 1 + (data[1] & 3);
  input.metadata = data + 2;
  const auto* nul = static_cast<const uint8_t*>(std::memchr(input.metadata, 0, size - 2));
  input.metadataSize = nul != nullptr ? static_cast<size_t>(nul - input.metadata) : size - 2;
  input.logic = input.metadata + input.metadataSize + (nul != nullptr ? 1 : 0);
  input.logicSize = static_cast<size_t>(data + size - input.logic);
  return input;
}

}  // namespace lindec::fuzz
