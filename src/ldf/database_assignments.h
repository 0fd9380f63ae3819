// NADs and frame identifiers over configuration generations. Each layer-2
// run counts the node-configuration changes it accepts from 0; an
// assignment holds over a half-open range of generations [from, until),
// with `until` 0 for one still open. Those read from the file hold from 0.
#pragma once

#include <cstdint>

#include "ldf/database.h"

namespace lindec {

// The NAD that addresses every node.
inline constexpr uint8_t kBroadcastNad = 0x7F;

// 1 when an assignment of range [from, until) holds at `generation`.
int generationInRange(uint32_t generation, uint32_t from, uint32_t until);

// Closes the node's (frame's) latest assignment at `generation` and opens a
// new one from there. 0 when memory ran out; the list is then unchanged, so
// the latest assignment still holds.
int addNadAssignment(LdfDatabase* database, LdfNode* node, uint8_t nad, uint32_t generation);
int addFrameIdAssignment(LdfDatabase* database, LdfFrame* frame, uint8_t id, uint32_t generation);

// The first Defined node from `*index` on (0 counts as 1) that holds `nad`
// at `generation`; kBroadcastNad matches any NAD held then. Callers after
// every match call again with the found index plus one.
int findNodeByNad(const LdfDatabase* database, uint8_t nad, uint32_t generation, uint32_t* index);
// The first Defined node whose `initialNad` is `nad`.
int findNodeByInitialNad(const LdfDatabase* database, uint8_t nad, uint32_t* index);
// The first defined frame holding the 6-bit identifier `id` at `generation`.
int findFrameById(const LdfDatabase* database, uint8_t id, uint32_t generation, uint32_t* index);

}  // namespace lindec
