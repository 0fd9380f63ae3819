/*
 * Looks a frame up in two steps, identifier to index and index to frame, and sets the caller's
 * index only when both succeed.
 */
#include "decoder_access/frame_lookup.h"

namespace lindec::access {

const LdfFrame* frameByIdAt(const LdfDatabase* database, uint8_t id, uint32_t generation,
                            uint32_t* index) {
  uint32_t found = 0;
  if (database == nullptr || !findFrameById(database, id, generation, &found)) return nullptr;
  const LdfFrame* frame = getFrame(database, found);
  if (frame != nullptr && index != nullptr) *index = found;
  return frame;
}

}  // namespace lindec::access
