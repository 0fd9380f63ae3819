#include "report/column_pack.h"

#include <zlib.h>

namespace lindec::report {

namespace {

// zlib's default: within a few per cent of its best on these columns, at a
// fraction of the time (long runs of near-equal varints make level 9 search
// long chains for little).
constexpr int kDeflateLevel = 6;

}  // namespace

void ColumnPack::begin(const std::string& name, bool delta) {
  name_ = prefix_ + name;
  delta_ = delta;
  wide_ = delta;
  previous_ = 0;
  count_ = 0;
  columnStart_ = bytes_.size();
}

void ColumnPack::put(int64_t value) {
  // Differences are taken in unsigned arithmetic, so no pair of values
  // overflows; the page adds them back the same way within 2^53.
  uint64_t stored = delta_ ? static_cast<uint64_t>(value) - static_cast<uint64_t>(previous_)
                           : static_cast<uint64_t>(value);
  previous_ = value;
  if (value < INT32_MIN || value > INT32_MAX) wide_ = true;
  auto asSigned = static_cast<int64_t>(stored);
  uint64_t zigzag = (stored << 1) ^ static_cast<uint64_t>(asSigned >> 63);
  while (zigzag >= 0x80) {
    bytes_.push_back(static_cast<uint8_t>(zigzag | 0x80));
    zigzag >>= 7;
  }
  bytes_.push_back(static_cast<uint8_t>(zigzag));
  ++count_;
}

void ColumnPack::end() {
  layout_.push_back({{"name", name_},
                     {"count", count_},
                     {"delta", delta_},
                     {"wide", wide_},
                     {"bytes", bytes_.size() - columnStart_}});
}

bool ColumnPack::encode(std::string* text, std::string* error) const {
  uLongf size = compressBound(bytes_.size());
  std::vector<uint8_t> packed(size);
  int status = compress2(packed.data(), &size, bytes_.data(), bytes_.size(), kDeflateLevel);
  if (status != Z_OK) {
    *error = "cannot compress the report data (zlib status " + std::to_string(status) + ")";
    return false;
  }
  *text = base64(packed.data(), size);
  return true;
}

std::string base64(const uint8_t* data, size_t size) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    uint32_t group = static_cast<uint32_t>(data[i]) << 16;
    if (i + 1 < size) group |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (i + 2 < size) group |= data[i + 2];
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(i + 1 < size ? kAlphabet[(group >> 6) & 63] : '=');
    out.push_back(i + 2 < size ? kAlphabet[group & 63] : '=');
  }
  return out;
}

}  // namespace lindec::report
