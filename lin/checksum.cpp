#include "lin/checksum.h"

namespace lindec::lin {

uint8_t linChecksum(ChecksumModel model, uint8_t pid, std::span<const uint8_t> data) {
  constexpr unsigned kByteMask = 0xFF;
  unsigned sum = model == ChecksumModel::Enhanced ? pid : 0u;
  for (const uint8_t byte : data) {
    sum += byte;
    // A carry out of the low byte wraps round into bit 0.
    if (sum > kByteMask) sum -= kByteMask;
  }
  return static_cast<uint8_t>(~sum & kByteMask);
}

}  // namespace lindec::lin
