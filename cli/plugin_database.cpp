/*
 * Copies frame and signal names out of the decoder's database into plain strings and maps each
 * identifier to its frame's index.
 */
#include "cli/plugin_database.h"

#include "ldf/database.h"
#include "ldf/database_assignments.h"
#include "ldf/database_lookup.h"
#include "plugin/lin_decoder.h"

namespace lindec::cli {

ClusterNames ownClusterNames(const void* decoderContext) {
  ClusterNames names;
  if (decoderContext == nullptr) return names;
  const LdfDatabase* database = static_cast<const LinDecoder*>(decoderContext)->database;
  if (database == nullptr) return names;
  constexpr uint32_t kFileGeneration = 0;
  // Every frame gets an entry, even without signals, because `frameById` holds database indexes
  // that must also fit `names.frames`.
  for (uint32_t index = 0; index < size(&database->frames); ++index) {
    const LdfFrame* frame = getFrame(database, index);
    LdfFrameNames& entry = names.frames.emplace_back();
    entry.name = frame->name;
    for (uint32_t i = 0; i < size(&frame->entries); ++i) {
      const char* signal = signalName(database, elementAt<FrameEntry>(&frame->entries, i)->index);
      if (signal != nullptr) entry.signals.push_back(signal);
    }
  }
  // LIN identifiers have six bits, hence 64; undefined ones get no map entry.
  for (uint32_t id = 0; id < 64; ++id) {
    uint32_t index = 0;
    if (findFrameById(database, static_cast<uint8_t>(id), kFileGeneration, &index)) {
      names.frameById[static_cast<uint8_t>(id)] = index;
    }
  }
  return names;
}

}  // namespace lindec::cli
