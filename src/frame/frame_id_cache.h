// Remembered answers of findFrameById within one layer-2 run.
//
// A header's frame lookup is a linear scan over every frame and its
// identifier assignments. On a busy bus with tens of frames it was most of
// the run's cost, so each run remembers, per identifier, what the scan
// answered at the current generation. The answers are exactly the scan's:
// they are forgotten when the generation moves and whenever
// node-configuration tracking (the only thing that adds assignments during
// a run) has run.
#pragma once

#include <cstdint>

namespace lindec {

struct LdfDatabase;
struct LdfFrame;

inline constexpr uint32_t kFrameIds = 64;

struct FrameIdCache {
  uint32_t generation;           // the generation the answers hold for
  uint8_t valid;                 // 0: nothing remembered
  uint8_t asked[kFrameIds];      // 1: answers[id] is the scan's answer
  LdfFrame* answers[kFrameIds];  // the frame found, or null for none
};

inline void forgetFrameIds(FrameIdCache* cache) {
  cache->valid = 0;
}

// The defined frame holding the 6-bit `id` at `generation`, as
// findFrameById finds it, or null.
LdfFrame* cachedFrameById(FrameIdCache* cache, const LdfDatabase* database, uint8_t id,
                          uint32_t generation);

}  // namespace lindec
