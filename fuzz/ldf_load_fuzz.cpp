// The LDF load from arbitrary bytes: reader, tokenizer, driver, every
// section's grammar and the link pass. Bit 0 of the first byte asks for a
// composite configuration; bit 1 fails one host allocation of the load,
// the (first byte >> 2) + 1st, so that failures meet every state a broken
// file can leave the parser in.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = lindec::fuzz::scratchFile("load.ldf", nullptr, 0);
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, out);
  std::fclose(out);

  lindec::host::Host host;
  auto* decoder =
      static_cast<lindec::LinDecoder*>(host.arena().allocate(sizeof(lindec::LinDecoder)));
  if (decoder == nullptr || !lindec::initDecoder(decoder, host.proto())) return 0;
  std::snprintf(decoder->ldf, sizeof decoder->ldf, "%s", path.c_str());
  // Every other input also asks for a composite configuration.
  if (size > 0 && (data[0] & 1))
    std::snprintf(decoder->compositeConfig, sizeof decoder->compositeConfig, "C");
  if (size > 0 && (data[0] & 2)) {
    host.arena().failAllocation(host.arena().allocations() + (data[0] >> 2) + 1);
  }
  lindec::loadLdf(decoder);
  return 0;
}
