/*
 * Finds and adds database records by name, reads them by index and follows logical nodes to the
 * node that stands for them. Signals, frames and encoding types share one path of templates, in
 * which an element's position is its index. Nodes go through wrappers that try the master first
 * and shift by one, because the master has index 0 but no record. An added record passes through
 * three steps, set up, append and name index, and counts as added only when all of them succeed.
 */
#include "ldf/database_lookup.h"

namespace lindec {

namespace {

template <typename Record>
const char* nameAt(const RecordArray* array, uint32_t index) {
  // The result points at the name inside the array's element, not at a copy.
  const Record* record = elementAt<Record>(array, index);
  return record != nullptr ? record->name : nullptr;
}

template <typename Record>
int findElement(const RecordArray* array, const NameIndex* index, const char* name,
                uint32_t* element) {
  // Once the name index is in use its answer is final, so a record missing from it would not be
  // found by the scan below. That is why addElement has to note each record it appends.
  if (nameIndexInUse(index)) return findIndexed<Record>(index, array, name, element);
  for (uint32_t i = 0; i < size(array); ++i) {
    if (sameName(elementAt<Record>(array, i)->name, name)) {
      *element = i;
      return 1;
    }
  }
  return 0;
}

// Builds the record aside and appends it whole, so a failure in either
// step adds nothing to the array.
template <typename Record, int (*initOne)(Record*, HostOwner)>
int addElement(LdfDatabase* database, RecordArray* array, NameIndex* index, const char* name,
               uint32_t* element) {
  // Starts uninitialised; initOne clears it and creates its lists, so the name can only be copied
  // in afterwards.
  Record fresh;
  if (!initOne(&fresh, database->owner)) return 0;
  copyName(fresh.name, name);
  if (!appendCopy(array, &fresh, 1)) return 0;
  if (!noteAppended<Record>(index, array, database->owner)) {
    array->count -= 1;  // without its index entry the record would be lost to lookups
    return 0;
  }
  *element = size(array) - 1;
  return 1;
}

template <typename Record, int (*initOne)(Record*, HostOwner)>
int findOrAddElement(LdfDatabase* database, RecordArray* array, NameIndex* index, const char* name,
                     uint32_t* element) {
  if (findElement<Record>(array, index, name, element)) return 1;
  return addElement<Record, initOne>(database, array, index, name, element);
}

}  // namespace

LdfNode* getNode(const LdfDatabase* database, uint32_t node) {
  // Turned away before the subtraction, which would wrap for node 0.
  if (node < kFirstSlaveNode) return nullptr;
  return elementAt<LdfNode>(&database->nodes, node - kFirstSlaveNode);
}
LdfSignal* getSignal(const LdfDatabase* database, uint32_t signal) {
  return elementAt<LdfSignal>(&database->signals, signal);
}
LdfFrame* getFrame(const LdfDatabase* database, uint32_t frame) {
  return elementAt<LdfFrame>(&database->frames, frame);
}
LdfEncodingType* getEncodingType(const LdfDatabase* database, uint32_t type) {
  return elementAt<LdfEncodingType>(&database->encodingTypes, type);
}

const char* nodeName(const LdfDatabase* database, uint32_t node) {
  if (node == kMasterNode) return database->masterName;
  // Node 0 has returned by now, so the subtraction cannot wrap; node 1 reads element 0.
  return nameAt<LdfNode>(&database->nodes, node - kFirstSlaveNode);
}
const char* signalName(const LdfDatabase* database, uint32_t signal) {
  return nameAt<LdfSignal>(&database->signals, signal);
}
const char* frameName(const LdfDatabase* database, uint32_t frame) {
  return nameAt<LdfFrame>(&database->frames, frame);
}
const char* encodingTypeName(const LdfDatabase* database, uint32_t type) {
  return nameAt<LdfEncodingType>(&database->encodingTypes, type);
}

int findNode(const LdfDatabase* database, const char* name, uint32_t* index) {
  if (sameName(database->masterName, name)) {
    *index = kMasterNode;
    return 1;
  }
  uint32_t element;
  // The position goes to a local first, so `index` stays untouched on failure and receives a node
  // index, not an element index: element 4 is node 5.
  if (!findElement<LdfNode>(&database->nodes, &database->nodeNames, name, &element)) return 0;
  *index = element + kFirstSlaveNode;
  return 1;
}
int findSignal(const LdfDatabase* database, const char* name, uint32_t* index) {
  return findElement<LdfSignal>(&database->signals, &database->signalNames, name, index);
}
int findFrame(const LdfDatabase* database, const char* name, uint32_t* index) {
  return findElement<LdfFrame>(&database->frames, &database->frameNames, name, index);
}
int findEncodingType(const LdfDatabase* database, const char* name, uint32_t* index) {
  return findElement<LdfEncodingType>(&database->encodingTypes, &database->encodingTypeNames, name,
                                      index);
}

int findOrAddNode(LdfDatabase* database, const char* name, uint32_t* index) {
  // Going through findNode rather than findOrAddElement brings in the master check, so the
  // master's name returns index 0 before anything is added.
  if (findNode(database, name, index)) return 1;
  uint32_t element;
  if (!addElement<LdfNode, initNode>(database, &database->nodes, &database->nodeNames, name,
                                     &element)) {
    return 0;
  }
  *index = element + kFirstSlaveNode;
  return 1;
}
int findOrAddSignal(LdfDatabase* database, const char* name, uint32_t* index) {
  return findOrAddElement<LdfSignal, initSignal>(database, &database->signals,
                                                 &database->signalNames, name, index);
}
int findOrAddFrame(LdfDatabase* database, const char* name, uint32_t* index) {
  return findOrAddElement<LdfFrame, initFrame>(database, &database->frames, &database->frameNames,
                                               name, index);
}
int findOrAddEncodingType(LdfDatabase* database, const char* name, uint32_t* index) {
  return findOrAddElement<LdfEncodingType, initEncodingType>(
      database, &database->encodingTypes, &database->encodingTypeNames, name, index);
}

uint32_t resolveLogicalNode(const LdfDatabase* database, uint32_t node) {
  // Without a ring every step reaches a Logical node not met before, so a
  // chain still going after as many steps as there are nodes is a ring.
  uint32_t reached = node;
  // The bound allows one look more than there are nodes. With three Logical nodes in a row ending
  // at the master, three looks follow a link and the fourth finds that the master has no record.
  for (uint32_t steps = 0; steps <= size(&database->nodes); ++steps) {
    const LdfNode* record = getNode(database, reached);
    // An index beyond the last node also has no record, so it ends the walk and is returned as it
    // stands.
    if (record == nullptr || record->state != Logical) return reached;
    reached = record->compositeNode;
  }
  // Returns the node asked about, not the place in the ring where the walk happened to stop.
  return node;
}

}  // namespace lindec
