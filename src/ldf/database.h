// The in-memory model of one LIN description file. Records refer to one
// another by index, never by address, and are only ever appended, so an
// index stays valid for the life of the database. Node index 0 is the
// master, which has no LdfNode record; node index i (i >= 1) is element
// i - 1 of `nodes`. Signal, frame and encoding-type indexes are element
// indexes from 0.
#pragma once

#include <cstdint>

#include "ldf/ldf_names.h"
#include "ldf/name_index.h"
#include "support/host_memory.h"
#include "support/record_array.h"

namespace lindec {

inline constexpr uint32_t kMasterNode = 0;
inline constexpr uint32_t kFirstSlaveNode = 1;  // element 0 of `nodes`
// A signal index that names no signal.
inline constexpr uint32_t kNoSignal = 0xFFFFFFFF;

// Initial capacities of the database's arrays and of each record's lists.
inline constexpr uint32_t kInitialNodes = 16;
inline constexpr uint32_t kInitialSignals = 30;
inline constexpr uint32_t kInitialFrames = 64;
inline constexpr uint32_t kInitialEncodingTypes = 64;
inline constexpr uint32_t kInitialNadAssignments = 5;
inline constexpr uint32_t kInitialConfigurableFrames = 5;
inline constexpr uint32_t kInitialSubscribers = 5;
inline constexpr uint32_t kInitialFrameIdAssignments = 2;
inline constexpr uint32_t kInitialFrameEntries = 16;
inline constexpr uint32_t kInitialEncodingValues = 5;

// A LIN protocol or language version.
struct LinVersion {
  uint8_t major;
  uint8_t minor;
};

enum NodeState : uint8_t {
  NamedOnly = 0,  // named in Nodes or as a publisher or subscriber only
  Defined = 1,    // its Node_attributes block has been closed
  Logical = 2,    // a logical node of the applied composite configuration
};

enum SignalFlags : uint8_t {
  SignalDefined = 0x01,
  SignalRepresented = 0x02,  // `encodingType` is valid
};

enum FrameKind : uint8_t {
  FrameKindUnset = 0,  // only named so far
  Unconditional = 1,
  Sporadic = 2,
  EventTriggered = 3,
  Diagnostic = 4,
};

enum ChecksumModel : uint8_t {
  ChecksumUnset = 0,
  ChecksumClassic = 1,
  ChecksumEnhanced = 2,
};

enum EncodingKind : uint8_t {
  EncodingKindUnset = 0,  // the rule's statement broke off: it matches nothing
  LogicalValue = 1,
  PhysicalValue = 2,
  BcdValue = 3,
  AsciiValue = 4,
};

// Holds over the half-open range of generations [from, until); an `until`
// of 0 leaves it open.
struct NadAssignment {
  uint8_t nad;
  uint32_t from;
  uint32_t until;
};

struct FrameIdAssignment {
  uint8_t id;  // 6-bit frame identifier
  uint32_t from;
  uint32_t until;
};

struct ConfigurableFrame {
  uint32_t frameIndex;
  uint16_t messageId;  // LIN 2.0 form only, else 0
};

// In an event-triggered frame `index` is an associated frame; otherwise it
// is a signal whose least significant bit lies at `bitOffset` (bit 0 is the
// least significant bit of data byte 0).
struct FrameEntry {
  uint32_t index;
  uint8_t bitOffset;
};

struct LdfNode {
  uint8_t state;  // NodeState
  char name[kNameFieldSize];
  uint32_t compositeNode;  // for a Logical node: the node that stands for it on the bus
  LinVersion protocolVersion;
  uint8_t initialNad;
  RecordArray nadAssignments;  // NadAssignment
  uint16_t supplierId;
  uint16_t functionId;
  uint8_t variant;
  uint32_t responseErrorSignal;    // kNoSignal until response_error names one
  RecordArray configurableFrames;  // ConfigurableFrame
};

struct LdfSignal {
  uint8_t flags;  // SignalFlags
  char name[kNameFieldSize];
  uint8_t sizeBits;
  uint8_t isByteArray;  // the init value was a brace-enclosed byte array
  uint32_t publisher;
  RecordArray subscribers;  // uint32_t node indexes
  uint32_t encodingType;
};

struct LdfFrame {
  uint8_t defined;
  char name[kNameFieldSize];
  RecordArray idAssignments;  // FrameIdAssignment
  uint8_t kind;               // FrameKind
  uint8_t checksumModel;      // ChecksumModel
  uint8_t length;             // data bytes
  uint32_t publisher;
  RecordArray entries;  // FrameEntry
};

struct PhysicalRange {
  uint16_t maxValue;  // inclusive
  double scale;
  double offset;
  char unit[kNameFieldSize];
};

// One rule of an encoding type; `kind` says which member of the union is
// meant. BCD and ASCII rules use neither.
struct EncodingValue {
  uint8_t kind;       // EncodingKind
  uint16_t minValue;  // logical: the raw value; physical: the lowest of the range
  union {
    char text[kNameFieldSize];  // logical: the description, may be empty
    PhysicalRange physical;
  };
};

struct LdfEncodingType {
  uint8_t defined;
  char name[kNameFieldSize];
  RecordArray values;  // EncodingValue, in file order
};

struct LdfDatabase {
  HostOwner owner;              // whose host serves every array
  const char* compositeConfig;  // configuration to apply, or null
  LinVersion protocolVersion;
  LinVersion languageVersion;
  double speedKbps;
  char channelName[kNameFieldSize];
  char masterName[kNameFieldSize];  // node index 0
  double masterTimeBase;            // ms
  double masterJitter;              // ms
  RecordArray nodes;                // LdfNode, node index - 1
  RecordArray signals;              // LdfSignal
  RecordArray frames;               // LdfFrame
  RecordArray encodingTypes;        // LdfEncodingType
  // Name lookups of large files; all zero (not built) in a fresh database.
  NameIndex nodeNames;
  NameIndex signalNames;
  NameIndex frameNames;
  NameIndex encodingTypeNames;
};

// Empties the database and creates its four arrays. 0 when one of them
// cannot be allocated; the arrays not created are then disabled and empty,
// so the database can still be read and released.
int initDatabase(LdfDatabase* database, HostOwner owner, const char* compositeConfig);
// Clears the database and releases every record and array, head first.
void releaseDatabase(LdfDatabase* database);

// Record initialisation: every field zero or empty, the lists created. 0
// when a list cannot be allocated; the lists not created are then disabled
// and empty, so the record can still be released.
int initNode(LdfNode* node, HostOwner owner);
int initSignal(LdfSignal* signal, HostOwner owner);
int initFrame(LdfFrame* frame, HostOwner owner);
int initEncodingType(LdfEncodingType* type, HostOwner owner);
void initNadAssignment(NadAssignment* assignment);
void initFrameIdAssignment(FrameIdAssignment* assignment);
void initConfigurableFrame(ConfigurableFrame* entry);
void initFrameEntry(FrameEntry* entry);
void initEncodingValue(EncodingValue* value);

// Record release: the fields cleared, each list's elements released and the
// list itself released.
void releaseNode(LdfNode* node);
void releaseSignal(LdfSignal* signal);
void releaseFrame(LdfFrame* frame);
void releaseEncodingType(LdfEncodingType* type);
void releaseNadAssignment(NadAssignment* assignment);
void releaseFrameIdAssignment(FrameIdAssignment* assignment);
void releaseConfigurableFrame(ConfigurableFrame* entry);
void releaseEncodingValue(EncodingValue* value);

}  // namespace lindec
