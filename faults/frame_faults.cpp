/*
 * Translates a record's flag byte into a set of fault bits, and such a set into names. A table
 * match covers the flags that stand for a fault by themselves; Incomplete needs the identifier and
 * the data count too, so it is resolved afterwards. The test for an unanswered header is shared by
 * isUnanswered and faultsOf, which keeps the two in agreement.
 */
#include "faults/frame_faults.h"

#include "lin/frame_ids.h"

namespace lindec::faults {

namespace {

// Records that name no frame of the LDF.
constexpr uint8_t kUnidentified = Headerless | IdUndefined | PidError;

// A row applies when the flags under `mask` equal `value`. Comparing the whole masked field keeps
// event-triggered codes that share a bit from being taken for one another.
struct FlagFault {
  uint8_t mask;
  uint8_t value;
  FaultKind kind;
};

// The decoder's flags, each a fault of its own; the two-bit event-triggered
// code gives one fault for its value. Incomplete is read apart.
constexpr FlagFault kFlagFaults[] = {
    {PhysicalBitError, PhysicalBitError, FaultFraming},
    {PidError, PidError, FaultParity},
    {IdUndefined, IdUndefined, FaultUndefined},
    {ChecksumError, ChecksumError, FaultChecksum},
    {EventTriggeredMask, EtNoFrames, FaultEtNoFrames},
    {EventTriggeredMask, EtPidError, FaultEtPidError},
    {EventTriggeredMask, EtFrameNotAssociated, FaultEtNotAssociated},
    {Headerless, Headerless, FaultHeaderless},
};

}  // namespace

namespace {

bool unanswered(uint8_t flags, uint32_t dataCount) {
  return (flags & Incomplete) != 0 && (flags & kUnidentified) == 0 && dataCount == 0;
}

}  // namespace

bool isUnanswered(const Layer2Record& record) {
  return unanswered(record.flags, record.dataCount);
}

FaultSet faultsOf(uint8_t flags, uint8_t id, uint32_t dataCount) {
  FaultSet faults = 0;
  for (const FlagFault& f : kFlagFaults)
    if ((flags & f.mask) == f.value) faults |= faultBit(f.kind);
  if (unanswered(flags, dataCount)) {
    // This test sits inside the branch so that a silent slave-response header gets no fault at
    // all, instead of falling through to FaultIncomplete. Other headers marked Incomplete get
    // FaultNoResponse with 0 data bytes and FaultIncomplete with 3.
    if (id != lin::kSlaveResponseId) faults |= faultBit(FaultNoResponse);
  } else if (flags & Incomplete) {
    faults |= faultBit(FaultIncomplete);
  }
  return faults;
}

FaultSet faultsOf(const Layer2Record& record) {
  return faultsOf(record.flags, record.id, record.dataCount);
}

std::vector<std::string_view> faultNames(FaultSet faults) {
  std::vector<std::string_view> names;
  for (uint8_t kind = 0; kind < kFaultKindCount; ++kind)
    if (hasFault(faults, static_cast<FaultKind>(kind))) names.push_back(kFaultNames[kind].name);
  return names;
}

}  // namespace lindec::faults
