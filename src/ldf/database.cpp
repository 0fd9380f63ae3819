#include "ldf/database.h"

#include <cstddef>
#include <cstring>

namespace lindec {

namespace {

using ElementRelease = void (*)(void* element);

// One list a record owns: where it lives in the record, what it holds, how
// large it starts and what releasing one of its elements takes (null:
// nothing).
template <typename Record>
struct ListLayout {
  RecordArray Record::*list;
  uint32_t elementSize;
  uint32_t capacity;
  ElementRelease releaseElement;
};

template <typename T, void (*releaseOne)(T*)>
void releaseAs(void* element) {
  releaseOne(static_cast<T*>(element));
}

template <typename Record>
void clearRecord(Record* record) {
  std::memset(record, 0, sizeof(Record));
}

// Clears the record and creates its lists in table order. Every list is
// disabled before the first is created, so a failure leaves none of them
// holding stale fields.
template <typename Record, size_t N>
int initRecord(Record* record, HostOwner owner, const ListLayout<Record> (&lists)[N]) {
  clearRecord(record);
  for (const ListLayout<Record>& layout : lists)
    release(&(record->*layout.list));
  for (const ListLayout<Record>& layout : lists) {
    if (!init(&(record->*layout.list), layout.elementSize, layout.capacity, owner)) return 0;
  }
  return 1;
}

// Releases each list's elements head first, clears the record and leaves
// its lists released.
template <typename Record, size_t N>
void releaseRecord(Record* record, const ListLayout<Record> (&lists)[N]) {
  for (const ListLayout<Record>& layout : lists) {
    RecordArray* list = &(record->*layout.list);
    while (size(list) > 0) {
      if (layout.releaseElement != nullptr) layout.releaseElement(at(list, 0));
      consume(list, 1);
    }
  }
  clearRecord(record);
  for (const ListLayout<Record>& layout : lists)
    release(&(record->*layout.list));
}

// ORDER: the lists of each record are created in these orders.
constexpr ListLayout<LdfDatabase> kDatabaseLists[] = {
    {&LdfDatabase::nodes, sizeof(LdfNode), kInitialNodes, releaseAs<LdfNode, releaseNode>},
    {&LdfDatabase::signals, sizeof(LdfSignal), kInitialSignals,
     releaseAs<LdfSignal, releaseSignal>},
    {&LdfDatabase::frames, sizeof(LdfFrame), kInitialFrames, releaseAs<LdfFrame, releaseFrame>},
    {&LdfDatabase::encodingTypes, sizeof(LdfEncodingType), kInitialEncodingTypes,
     releaseAs<LdfEncodingType, releaseEncodingType>},
};

constexpr ListLayout<LdfNode> kNodeLists[] = {
    {&LdfNode::nadAssignments, sizeof(NadAssignment), kInitialNadAssignments,
     releaseAs<NadAssignment, releaseNadAssignment>},
    {&LdfNode::configurableFrames, sizeof(ConfigurableFrame), kInitialConfigurableFrames,
     releaseAs<ConfigurableFrame, releaseConfigurableFrame>},
};

constexpr ListLayout<LdfSignal> kSignalLists[] = {
    {&LdfSignal::subscribers, sizeof(uint32_t), kInitialSubscribers, nullptr},
};

constexpr ListLayout<LdfFrame> kFrameLists[] = {
    {&LdfFrame::idAssignments, sizeof(FrameIdAssignment), kInitialFrameIdAssignments,
     releaseAs<FrameIdAssignment, releaseFrameIdAssignment>},
    {&LdfFrame::entries, sizeof(FrameEntry), kInitialFrameEntries, nullptr},
};

constexpr ListLayout<LdfEncodingType> kEncodingTypeLists[] = {
    {&LdfEncodingType::values, sizeof(EncodingValue), kInitialEncodingValues,
     releaseAs<EncodingValue, releaseEncodingValue>},
};

}  // namespace

int initDatabase(LdfDatabase* database, HostOwner owner, const char* compositeConfig) {
  int created = initRecord(database, owner, kDatabaseLists);
  database->owner = owner;
  database->compositeConfig = compositeConfig;
  return created;
}

void releaseDatabase(LdfDatabase* database) {
  releaseRecord(database, kDatabaseLists);
}

int initNode(LdfNode* node, HostOwner owner) {
  int created = initRecord(node, owner, kNodeLists);
  // Zero would name the first signal: a node without response_error has none.
  node->responseErrorSignal = kNoSignal;
  return created;
}
int initSignal(LdfSignal* signal, HostOwner owner) {
  return initRecord(signal, owner, kSignalLists);
}
int initFrame(LdfFrame* frame, HostOwner owner) {
  return initRecord(frame, owner, kFrameLists);
}
int initEncodingType(LdfEncodingType* type, HostOwner owner) {
  return initRecord(type, owner, kEncodingTypeLists);
}

void initNadAssignment(NadAssignment* assignment) {
  clearRecord(assignment);
}
void initFrameIdAssignment(FrameIdAssignment* assignment) {
  clearRecord(assignment);
}
void initConfigurableFrame(ConfigurableFrame* entry) {
  clearRecord(entry);
}
void initFrameEntry(FrameEntry* entry) {
  clearRecord(entry);
}
// Clears the whole union, so a logical rule's text and a physical rule's
// unit both start empty.
void initEncodingValue(EncodingValue* value) {
  clearRecord(value);
}

void releaseNode(LdfNode* node) {
  releaseRecord(node, kNodeLists);
}
void releaseSignal(LdfSignal* signal) {
  releaseRecord(signal, kSignalLists);
}
void releaseFrame(LdfFrame* frame) {
  releaseRecord(frame, kFrameLists);
}
void releaseEncodingType(LdfEncodingType* type) {
  releaseRecord(type, kEncodingTypeLists);
}

void releaseNadAssignment(NadAssignment* assignment) {
  clearRecord(assignment);
}
void releaseFrameIdAssignment(FrameIdAssignment* assignment) {
  clearRecord(assignment);
}
void releaseConfigurableFrame(ConfigurableFrame* entry) {
  clearRecord(entry);
}
void releaseEncodingValue(EncodingValue* value) {
  clearRecord(value);
}

}  // namespace lindec
