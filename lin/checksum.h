// The checksum byte that ends every response.
#pragma once

#include <cstdint>
#include <span>

namespace lindec::lin {

enum class ChecksumModel {
  Classic,   // data bytes only
  Enhanced,  // protected identifier and data bytes
};

// The eight-bit sum with every carry added back into the low byte,
// inverted. `pid` is the protected identifier and is ignored by the classic
// model. Any number of bytes is accepted, so that oversized responses can
// be checked and rendered too. The diagnostic frames always use the classic
// model; the caller chooses.
uint8_t linChecksum(ChecksumModel model, uint8_t pid, std::span<const uint8_t> data);

}  // namespace lindec::lin
