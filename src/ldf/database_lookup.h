// Reaching the records of an LdfDatabase by index and by name, adding them
// by name while the file is parsed, and resolving logical nodes. Each of the
// four name spaces (nodes with the master, signals, frames, encoding types)
// is separate. Find operations return 1 and write the index, or return 0
// and leave `index` untouched.
#pragma once

#include <cstdint>

#include "ldf/database.h"

namespace lindec {

// The record at an index, or null beyond the last; getNode is also null for
// the master, which has no record.
LdfNode* getNode(const LdfDatabase* database, uint32_t node);
LdfSignal* getSignal(const LdfDatabase* database, uint32_t signal);
LdfFrame* getFrame(const LdfDatabase* database, uint32_t frame);
LdfEncodingType* getEncodingType(const LdfDatabase* database, uint32_t type);

// The name at an index, or null beyond the last; node 0 is `masterName`.
const char* nodeName(const LdfDatabase* database, uint32_t node);
const char* signalName(const LdfDatabase* database, uint32_t signal);
const char* frameName(const LdfDatabase* database, uint32_t frame);
const char* encodingTypeName(const LdfDatabase* database, uint32_t type);

// findNode tries the master first, so the master's name always gives 0.
int findNode(const LdfDatabase* database, const char* name, uint32_t* index);
int findSignal(const LdfDatabase* database, const char* name, uint32_t* index);
int findFrame(const LdfDatabase* database, const char* name, uint32_t* index);
int findEncodingType(const LdfDatabase* database, const char* name, uint32_t* index);

// The index of the record of that name, made (empty, with this name) when
// there is none yet. 0 when memory ran out; the array then holds no
// half-made record. A node of the master's name is the master: nothing is
// added for it.
int findOrAddNode(LdfDatabase* database, const char* name, uint32_t* index);
int findOrAddSignal(LdfDatabase* database, const char* name, uint32_t* index);
int findOrAddFrame(LdfDatabase* database, const char* name, uint32_t* index);
int findOrAddEncodingType(LdfDatabase* database, const char* name, uint32_t* index);

// Follows `compositeNode` from a Logical node until the master or a node
// that is not Logical. A chain that never gets there (logical nodes in a
// ring) leaves `node` as it was: such a node has no physical stand-in.
uint32_t resolveLogicalNode(const LdfDatabase* database, uint32_t node);

}  // namespace lindec
