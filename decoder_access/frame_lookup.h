// The host tools' one lookup of a frame by identifier: which defined frame
// of the database holds an identifier at a node-configuration generation.
#pragma once

#include <cstdint>

#include "decoder_access/ldf_database.h"

namespace lindec::access {

// The generation of the file's own assignments, before any node
// configuration moved an identifier.
inline constexpr uint32_t kFileGeneration = 0;

// The defined frame holding `id` at `generation`, and its index in
// *index when given; null for a null database, an identifier no frame
// holds, or an index the database does not have.
const LdfFrame* frameByIdAt(const LdfDatabase* database, uint8_t id, uint32_t generation,
                            uint32_t* index = nullptr);

}  // namespace lindec::access
