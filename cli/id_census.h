// The identifiers the bus's headers carry, and which of them the LDF does
// not define: a capture decoded with the LDF of another cluster shows
// mostly undefined identifiers, which deserves one plain sentence rather
// than a screen of undefined frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/decode_pass.h"

namespace lindec::cli {

class IdCensus {
 public:
  // Counts the headers among the layer-2 records of `results`. Windows may
  // be added from several threads at once.
  void add(const std::vector<host::LayerResult>& results);
  // When most headers carry an identifier the LDF at `ldfPath` does not
  // define, the warning that says so ("7 of the 8 identifiers on the bus
  // are not in body.ldf: is it this bus's LDF?"); else empty.
  std::string warning(const std::string& ldfPath) const;
  // The warning on stderr, when there is one.
  void note(const std::string& ldfPath) const;

 private:
  std::atomic<uint64_t> seen_{0};       // bit k: identifier k had a header
  std::atomic<uint64_t> undefined_{0};  // bit k: and the LDF does not define it
  std::atomic<uint64_t> headers_{0};
  std::atomic<uint64_t> undefinedHeaders_{0};
};

}  // namespace lindec::cli
