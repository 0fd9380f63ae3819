/*
 * Tallies the identifiers in layer-2 headers and warns when more than half of the headers carry
 * one flagged IdUndefined. add() gathers a window into shared atomics; warning() reads those
 * totals, so it speaks for the windows added by then.
 */
#include "cli/id_census.h"

#include <bit>
#include <cstdio>
#include <filesystem>

#include "lindec/records.h"

namespace lindec::cli {

void IdCensus::add(const std::vector<host::LayerResult>& results) {
  // Counted in locals first, so threads meet at the atomics once per call, not once per record.
  uint64_t seen = 0, undefined = 0, headers = 0, undefinedHeaders = 0;
  for (const host::LayerResult& result : results) {
    if (result.layer != 2) continue;
    for (int32_t i = 0; i < result.count(); ++i) {
      const auto& record = *static_cast<const Layer2Record*>(result.record(i));
      // A header with a parity error names no identifier for sure.
      if ((record.flags & (Headerless | PidError)) != 0) continue;
      const uint64_t bit = uint64_t{1} << (record.id & 0x3F);
      seen |= bit;
      ++headers;
      if ((record.flags & IdUndefined) != 0) {
        undefined |= bit;
        ++undefinedHeaders;
      }
    }
  }
  seen_ |= seen;
  undefined_ |= undefined;
  headers_ += headers;
  undefinedHeaders_ += undefinedHeaders;
}

std::string IdCensus::warning(const std::string& ldfPath) const {
  // Exactly half stays silent: 4 undefined of 8 headers give no warning, 5 of 8 do. Without
  // headers, 0 <= 0 ends here too.
  if (undefinedHeaders_ * 2 <= headers_) return {};
  const int seen = std::popcount(seen_.load());
  const int undefined = std::popcount(undefined_.load());
  return std::to_string(undefined) + " of the " + std::to_string(seen) + " identifier" +
         (seen == 1 ? "" : "s") + " on the bus " + (undefined == 1 ? "is" : "are") + " not in " +
         std::filesystem::path(ldfPath).filename().string() + ": is it this bus's LDF?";
}

void IdCensus::note(const std::string& ldfPath) const {
  if (const std::string text = warning(ldfPath); !text.empty())
    std::fprintf(stderr, "lindec: warning: %s\n", text.c_str());
}

}  // namespace lindec::cli
