#include "frame/node_configuration.h"

#include <cstring>

#include "frame/node_configuration_targets.h"
#include "frame/node_configuration_texts.h"
#include "frame/protected_id.h"
#include "instance/lin_decoder.h"
#include "ldf/database_assignments.h"
#include "ldf/database_lookup.h"
#include "protocol/diagnostic_frame.h"

namespace lindec {

namespace {

constexpr uint8_t kUnchangedPid = 0xFF;  // Assign frame identifier range: keep the frame
constexpr uint8_t kDisablingPid = 0x00;  // ... and disable it
constexpr uint8_t kAnyPci = 0;           // a response row that does not test the PCI

// The PCI byte that makes a request of each SID (0xB0 + index) trackable;
// 0 for Assign NAD via SNPD, which is never tracked.
constexpr uint8_t kRequestPci[kLastConfigSid - kFirstConfigSid + 1] = {
    0x06, 0x06, 0x06, 0x06, 0x06, 0x00, 0x01, 0x06,
};

// What a response row needs to apply its change.
struct Change {
  LinDecoder* decoder;
  LdfDatabase* database;
  const uint8_t* r;     // the pending request's data bytes
  uint32_t generation;  // the generation after the advance
  Layer2Record* record;
};

enum Outcome { Applied, TargetNotFound, OutOfMemory };

using ApplyFn = Outcome (*)(const Change& change);

Outcome assignNad(const Change& c, uint32_t node) {
  LdfNode* target = getNode(c.database, node);
  if (!addNadAssignment(c.database, target, c.r[kD5], c.generation)) return OutOfMemory;
  c.record->text = nadChangeText(c.decoder, target->name, c.r[kD5]);
  return c.record->text != 0 ? Applied : OutOfMemory;
}

Outcome applyAssignNad(const Change& c) {
  uint32_t node = 0;
  if (!findAssignNadTarget(c.database, c.r, &node)) return TargetNotFound;
  return assignNad(c, node);
}

Outcome applyConditionalChangeNad(const Change& c) {
  uint32_t node = 0;
  if (!findConditionalNadTarget(c.database, c.r, c.generation - 1, &node)) return TargetNotFound;
  return assignNad(c, node);
}

Outcome applyAssignFrameId(const Change& c) {
  uint32_t index = 0;
  if (!findAssignFrameIdTarget(c.database, c.r, c.generation - 1, &index)) return TargetNotFound;
  LdfFrame* frame = getFrame(c.database, index);
  if (frame == nullptr) return TargetNotFound;
  const uint8_t id = c.r[kD5] & kFrameIdMask;
  if (!addFrameIdAssignment(c.database, frame, id, c.generation)) return OutOfMemory;
  c.record->text = frameIdChangeText(c.decoder, frame->name, id);
  return c.record->text != 0 ? Applied : OutOfMemory;
}

// Up to four configurable frames of the node from the start index r[D1]
// take the PIDs r[D2] to r[D5]; the list ends at the first missing entry.
Outcome applyAssignFrameIdRange(const Change& c) {
  uint32_t node = 0;
  if (!findUniqueNadNode(c.database, c.r[kNadByte], c.generation - 1, &node)) {
    return TargetNotFound;
  }
  const LdfNode* target = getNode(c.database, node);
  RangeChange changes[kMaxRangeChanges];
  uint32_t count = 0;
  for (uint32_t i = 0; i < kMaxRangeChanges; ++i) {
    const auto* entry = elementAt<ConfigurableFrame>(&target->configurableFrames, c.r[kD1] + i);
    if (entry == nullptr) break;
    const uint8_t pid = c.r[kD2 + i];
    LdfFrame* frame = getFrame(c.database, entry->frameIndex);
    if (pid == kUnchangedPid || frame == nullptr) continue;
    // A disabled frame answers to no identifier any more, so it must not
    // be found under identifier 0 either.
    const uint8_t id = pid == kDisablingPid ? kDisabledFrameId : pid & kFrameIdMask;
    if (!addFrameIdAssignment(c.database, frame, id, c.generation)) return OutOfMemory;
    changes[count++] = {frame->name, pid};
  }
  if (count == 0) return Applied;
  c.record->text = rangeChangeText(c.decoder, changes, count);
  return c.record->text != 0 ? Applied : OutOfMemory;
}

Outcome unknownSideEffect(const Change& /*change*/) {
  return TargetNotFound;
}

enum Advance : uint8_t {
  Unchanged,        // the generation stays
  AfterCondition,   // advances once the PCI condition holds
  BeforeCondition,  // advances whether or not the PCI condition holds
};

// One row per positive response. `apply` null: the response confirms
// without changing anything.
struct ResponseRow {
  uint8_t pci;  // kAnyPci: not tested
  Advance advance;
  bool answersPendingRequest;  // the RSID must be the pending SID + 0x40
  ApplyFn apply;
};

constexpr ResponseRow kResponseRows[kLastConfigRsid - kFirstConfigRsid + 1] = {
    /* 0xF0 Assign NAD */ {0x01, AfterCondition, true, applyAssignNad},
    /* 0xF1 Assign frame identifier */ {0x01, AfterCondition, true, applyAssignFrameId},
    /* 0xF2 Read by identifier */ {kAnyPci, Unchanged, true, nullptr},
    /* 0xF3 Conditional change NAD */ {kAnyPci, AfterCondition, true, applyConditionalChangeNad},
    /* 0xF4 Data dump */ {0x06, Unchanged, true, nullptr},
    /* 0xF5 Assign NAD via SNPD */ {kAnyPci, Unchanged, false, unknownSideEffect},
    /* 0xF6 Save configuration */ {0x01, Unchanged, true, nullptr},
    /* 0xF7 Assign frame identifier range */
    {0x01, BeforeCondition, true, applyAssignFrameIdRange},
};

uint8_t classByPci(uint8_t pci) {
  switch (pci >> kPciTypeShift) {
    case kPciSingle:
      return SingleFrame;
    case kPciFirst:
      return FirstFrame;
    case kPciConsecutive:
      return ConsecutiveFrame;
    default:
      return PciUnknown;
  }
}

bool isSingleFrame(uint8_t pci) {
  return (pci >> kPciTypeShift) == kPciSingle;
}
bool addressesSlaves(uint8_t nad) {
  return nad != kSleepNad && nad != kFunctionalNad && nad <= kBroadcastNad;
}
bool isRequestSid(uint8_t sid) {
  return sid >= kFirstConfigSid && sid <= kLastConfigSid;
}
bool isPositiveRsid(uint8_t sid) {
  return sid >= kFirstConfigRsid && sid <= kLastConfigRsid;
}
bool isReadByIdRejection(const uint8_t* d) {
  return d[kSidByte] == kNegativeRsid && d[kPciByte] == kNegativeResponsePci &&
         d[kD1] == kSidReadById;
}

void trackRequest(FrameAssembler* assembler, Layer2Record* record, const uint8_t* d) {
  record->diagClass = ConfigRequestUndefined;
  assembler->requestPending = 0;
  const uint8_t expected = kRequestPci[d[kSidByte] - kFirstConfigSid];
  if (expected == 0 || d[kPciByte] != expected) return;
  record->diagClass = ConfigRequest;
  std::memcpy(assembler->pendingRequest, d, kDiagnosticFrameBytes);
  assembler->requestPending = 1;
}

int trackPositiveResponse(LinDecoder* decoder, FrameAssembler* assembler, Layer2Record* record,
                          const uint8_t* d) {
  const uint8_t* r = assembler->pendingRequest;
  const ResponseRow& row = kResponseRows[d[kSidByte] - kFirstConfigRsid];
  if (row.answersPendingRequest && r[kSidByte] + kPositiveResponseOffset != d[kSidByte]) return 1;
  const bool condition = row.pci == kAnyPci || d[kPciByte] == row.pci;
  if (row.advance == BeforeCondition || (row.advance == AfterCondition && condition)) {
    assembler->configGeneration += 1;
  }
  if (!condition) return 1;
  if (row.apply == nullptr) {
    record->diagClass = ConfigResponse;
    return 1;
  }
  const Change change = {decoder, decoder->database, r, assembler->configGeneration, record};
  switch (row.apply(change)) {
    case Applied:
      record->diagClass = ConfigResponse;
      return 1;
    case TargetNotFound:
      record->diagClass = UnknownSideEffect;
      return 1;
    case OutOfMemory:
      break;
  }
  return 0;
}

}  // namespace

int trackNodeConfiguration(LinDecoder* decoder, FrameAssembler* assembler) {
  Layer2Record* record = assembler->output;
  // A node-configuration frame is eight bytes long; a diagnostic frame the
  // file gives fewer bytes stays unclassified.
  if (record->dataCount < kDiagnosticFrameBytes) return 1;
  const uint8_t* d = frameData(*record);
  const uint8_t sid = d[kSidByte];
  const bool response = isPositiveRsid(sid) || isReadByIdRejection(d);
  // Every node-configuration service travels in a single frame. Byte 2 of a
  // first frame is the low byte of the PDU length, and of a consecutive
  // frame it is payload: reading either as a SID would let a segmented
  // transfer clear or answer the pending request.
  if (!isSingleFrame(d[kPciByte]) || !addressesSlaves(d[kNadByte]) ||
      (!isRequestSid(sid) && !response)) {
    record->diagClass = classByPci(d[kPciByte]);
    return 1;
  }
  if (isRequestSid(sid)) {
    trackRequest(assembler, record, d);
    return 1;
  }
  if (assembler->requestPending == 0) {
    record->diagClass = UnexpectedResponse;
    return 1;
  }
  record->diagClass = ResponseUndefined;
  if (sid == kNegativeRsid) {
    if (assembler->pendingRequest[kSidByte] == kSidReadById) record->diagClass = NegativeResponse;
    return 1;
  }
  return trackPositiveResponse(decoder, assembler, record, d);
}

}  // namespace lindec
