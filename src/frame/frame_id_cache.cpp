/*
 * Answers identifier lookups from the run's own memory and scans the database only for an
 * identifier not yet asked at this generation.
 */
#include "frame/frame_id_cache.h"

#include <cstring>

#include "ldf/database_assignments.h"
#include "ldf/database_lookup.h"

namespace lindec {

LdfFrame* cachedFrameById(FrameIdCache* cache, const LdfDatabase* database, uint8_t id,
                          uint32_t generation) {
  if (cache->valid == 0 || cache->generation != generation) {
    std::memset(cache->asked, 0, sizeof(cache->asked));
    cache->generation = generation;
    cache->valid = 1;
  }
  // `asked` is kept apart from the answer so that a null result is remembered too.
  if (cache->asked[id] == 0) {
    uint32_t index = 0;
    cache->answers[id] =
        findFrameById(database, id, generation, &index) ? getFrame(database, index) : nullptr;
    cache->asked[id] = 1;
  }
  return cache->answers[id];
}

}  // namespace lindec
