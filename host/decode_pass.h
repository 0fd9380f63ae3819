// Runs the plug-in's registered decoders over the host's samples.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

namespace lindec::host {

struct FreeStorage {
  void operator()(uint64_t* words) const { std::free(words); }
};

// The output of one registered decoder. Move-only: the records stay where
// the decoder wrote them for as long as the result lives, because later
// layers keep pointers into them.
struct LayerResult {
  uint32_t layer = 0;
  uint32_t recordSize = 0;
  int32_t result = 0;    // the decoder's answer on its last run
  int32_t runs = 0;      // one more than the times the capacity was doubled
  int32_t capacity = 0;  // records the last run had room for
  // Records before this one are hidden from count() and record(): a
  // window's prefix, whose records only rebuild the decoder's state. Set
  // after the pass; later layers of the pass read every record.
  int32_t first = 0;
  // Records from this one on are hidden as well: those that start where the
  // next window begins (an idle marker placed at the end of a frame whose
  // last stop bit reaches past the next break).
  int32_t end = INT32_MAX;
  // 8-byte aligned, zeroed before each run. From calloc: a large block comes
  // as fresh zero pages, so only the pages the layer writes cost time and
  // memory, not the whole of an upper bound on its records.
  std::unique_ptr<uint64_t[], FreeStorage> storage;

  // The records written, less the hidden ones: 0 when the layer failed,
  // also when it answered more records than it had room for.
  int32_t count() const {
    const int32_t shown = written() < end ? written() : end;
    return shown > first ? shown - first : 0;
  }
  int32_t written() const { return result > 0 && result <= capacity ? result : 0; }
  // Null outside 0..count()-1.
  const void* record(int32_t index) const;
  // Any record written, hidden or not; null outside 0..written()-1.
  const void* writtenRecord(int32_t index) const;
};

// The first run's room: for layer 1 `input` is the samples' falling edges
// (room = input + 2), for layer 2 the layer-1 records (input + 1), for any
// later layer the previous layer's records (2 * input + 2). At most INT32_MAX.
int32_t initialCapacity(uint32_t layer, int64_t input);

// The room for the next run after an answer of -1: double, but at most
// INT32_MAX; nullopt when the capacity is INT32_MAX already.
std::optional<int32_t> grownCapacity(int32_t capacity);

// Runs every registered decoder, lowest layer first (registration order
// within a layer). Layer 1 reads the host's samples; layer n reads the
// records of the latest layer n-1 result, or nothing (count 0, null input)
// when no layer n-1 ran. Stops at the first layer that fails: answers below
// -1, still -1 at INT32_MAX records, a count above its capacity, no memory
// for its output, or a registration it cannot run. `results` then ends with
// that layer. False with *error naming the layer when a layer failed.
// Decoders above `highestLayer` are not run.
bool runDecodePass(Host& host, std::vector<LayerResult>* results, std::string* error,
                   uint32_t highestLayer = UINT32_MAX);

}  // namespace lindec::host
