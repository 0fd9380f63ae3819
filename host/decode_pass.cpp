/*
 * Drives a host's registered decoders in ascending layer order, so that each layer's records
 * become the next layer's input. For every decoder the pass appends a result entry, checks the
 * registration, estimates a capacity from the input size, and lets a retry loop run the decoder
 * into zeroed storage, enlarging it for as long as the answer is -1. Entries are appended before
 * anything can fail, so a failed pass still shows which layer it stopped at and what that layer
 * answered.
 */
#include "host/decode_pass.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace lindec::host {
namespace {

constexpr int32_t kNeedsMoreRoom = -1;

// Caps only the upper end; callers pass values that are never negative.
int32_t saturate(int64_t value) {
  return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

std::string layerName(uint32_t layer) {
  return "layer " + std::to_string(layer);
}

// Fresh zeroed room for `capacity` records; false when memory is short.
bool makeRoom(LayerResult* result, int32_t capacity) {
  // Sized in whole 8-byte words, rounded up: 3 records of 12 bytes are 36 bytes, so 5 words. At
  // least one word is requested, because calloc may answer null for zero and that would read as a
  // lack of memory.
  const uint64_t bytes = static_cast<uint64_t>(capacity) * result->recordSize;
  const uint64_t words = std::max<uint64_t>((bytes + 7) / 8, 1);
  // Released before the new request, so a retry never holds the old and the doubled block
  // together.
  result->storage.reset();
  if (words > SIZE_MAX / sizeof(uint64_t)) return false;
  result->storage.reset(
      static_cast<uint64_t*>(std::calloc(static_cast<size_t>(words), sizeof(uint64_t))));
  result->capacity = capacity;
  return result->storage != nullptr;
}

const LayerResult* latestOfLayer(const std::vector<LayerResult>& results, uint32_t layer) {
  for (auto it = results.rbegin(); it != results.rend(); ++it) {
    if (it->layer == layer) return &*it;
  }
  return nullptr;
}

// Runs one decoder, growing its room while it answers -1. False with *error
// when it failed.
bool runLayer(Host& host, const DecoderEntry& decoder, const void* input, int32_t inputCount,
              int32_t capacity, LayerResult* result, std::string* error) {
  const std::string name = layerName(decoder.layer);
  for (;;) {
    if (!makeRoom(result, capacity)) {
      *error = name + ": no memory for " + std::to_string(capacity) + " records of " +
               std::to_string(decoder.recordSize) + " bytes";
      return false;
    }
    ++result->runs;
    result->result = decoder.decode(host.proto(), result->storage.get(), capacity, input,
                                    inputCount, decoder.context);
    // Records of the refused run are dropped with their storage; the decoder starts again from the
    // same input.
    if (result->result == kNeedsMoreRoom) {
      const std::optional<int32_t> grown = grownCapacity(capacity);
      if (!grown) {
        *error = name + " needs room for more than " + std::to_string(capacity) + " records";
        return false;
      }
      capacity = *grown;
      continue;
    }
    if (result->result < 0) {
      *error = name + " answered " + std::to_string(result->result);
      if (result->result == -2) *error += " (cancelled or out of memory)";
      return false;
    }
    if (result->result > capacity) {
      *error = name + " answered " + std::to_string(result->result) +
               " records for a capacity of " + std::to_string(capacity);
      return false;
    }
    return true;
  }
}

}  // namespace

const void* LayerResult::record(int32_t index) const {
  // The index counts from the first shown record: with first = 3, index 0 is written record 3.
  if (index < 0 || index >= count()) return nullptr;
  return writtenRecord(first + index);
}

const void* LayerResult::writtenRecord(int32_t index) const {
  if (index < 0 || index >= written()) return nullptr;
  return reinterpret_cast<const std::byte*>(storage.get()) +
         static_cast<size_t>(index) * recordSize;
}

int32_t initialCapacity(uint32_t layer, int64_t input) {
  // Clamping first keeps the doubling below within 64 bits.
  input = std::clamp<int64_t>(input, 0, INT32_MAX);
  if (layer == 1) return saturate(input + 2);
  if (layer == 2) return saturate(input + 1);
  return saturate(2 * input + 2);
}

std::optional<int32_t> grownCapacity(int32_t capacity) {
  // A capacity of 1,500,000,000 grows to INT32_MAX, not 3,000,000,000, and the next refusal ends
  // the retries. The minimum of 1 lets a capacity of 0 grow.
  if (capacity >= INT32_MAX) return std::nullopt;
  return saturate(std::max<int64_t>(2 * static_cast<int64_t>(capacity), 1));
}

bool runDecodePass(Host& host, std::vector<LayerResult>* results, std::string* error,
                   uint32_t highestLayer) {
  // Sorting a copy leaves the host's registration order untouched.
  std::vector<DecoderEntry> order = host.decoders();
  std::stable_sort(order.begin(), order.end(),
                   [](const DecoderEntry& a, const DecoderEntry& b) { return a.layer < b.layer; });
  std::string ignored;
  if (error == nullptr) error = &ignored;
  error->clear();
  results->clear();
  // Reserved up front, so that no emplace_back moves the entries `result`
  // and `previous` refer to.
  results->reserve(order.size());

  for (const DecoderEntry& decoder : order) {
    if (decoder.layer > highestLayer) break;  // in layer order: none of the rest runs
    LayerResult& result = results->emplace_back();
    result.layer = decoder.layer;
    result.recordSize = decoder.recordSize;
    const std::string name = layerName(decoder.layer);
    // Refused before the input lookup, where layer - 1 would wrap to UINT32_MAX.
    if (decoder.layer == 0) {
      *error = "a decoder is registered for layer 0";
      return false;
    }
    if (decoder.decode == nullptr) {
      *error = name + " registered no decode function";
      return false;
    }
    if (decoder.recordSize == 0) {
      *error = name + " registered records of size 0";
      return false;
    }

    const void* input = nullptr;
    int32_t inputCount = 0;
    int64_t bound = 0;  // what the first run's capacity is reckoned from
    if (decoder.layer == 1) {
      inputCount = host.samples().count();
      bound = host.samples().fallingEdges();
    } else if (const LayerResult* previous = latestOfLayer(*results, decoder.layer - 1)) {
      // Passes the storage from its start with the written count, since hidden records still count
      // as input here.
      input = previous->storage.get();
      inputCount = previous->written();
      bound = inputCount;
    }
    if (!runLayer(host, decoder, input, inputCount, initialCapacity(decoder.layer, bound), &result,
                  error)) {
      return false;
    }
  }
  return true;
}

}  // namespace lindec::host
