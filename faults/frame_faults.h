// The faults of a layer-2 record as the host's views name them: JSON's
// error names, the frame view's remarks, the statistics' columns, the
// filter of --errors-only and the report all read this one table, so a
// frame is faulty, and named alike, in every view.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "lindec/records.h"

namespace lindec::faults {

// ORDER FAULT KINDS: the order JSON lists the names in, the decoder's flag
// bits lowest first, with a header nobody answered beside a response that
// broke off.
enum FaultKind : uint8_t {
  FaultFraming,
  FaultParity,
  FaultIncomplete,
  FaultNoResponse,
  FaultUndefined,
  FaultChecksum,
  FaultEtNoFrames,
  FaultEtPidError,
  FaultEtNotAssociated,
  FaultHeaderless,
  kFaultKindCount
};

struct FaultName {
  std::string_view name;   // JSON's error name, and the report's filter word
  std::string_view words;  // what the frame view writes after "error: "
};

// ORDER FAULT KINDS
inline constexpr FaultName kFaultNames[] = {
    {"framing", "framing"},
    {"parity", "parity"},
    {"incomplete", "incomplete"},
    {"no-response", "no response"},
    {"undefined", "undefined"},
    {"checksum", "checksum"},
    {"et-no-frames", "et no frames"},
    {"et-pid-error", "et pid error"},
    {"et-not-associated", "et not associated"},
    {"headerless", "headerless"},
};
static_assert(sizeof kFaultNames / sizeof kFaultNames[0] == kFaultKindCount,
              "one name per fault kind");

// One bit per FaultKind.
using FaultSet = uint16_t;

constexpr FaultSet faultBit(FaultKind kind) {
  return static_cast<FaultSet>(1u << kind);
}

constexpr bool hasFault(FaultSet faults, FaultKind kind) {
  return (faults & faultBit(kind)) != 0;
}

// A header whose frame is known that no byte followed: the decoder marks
// it incomplete with no data. Headers of unknown or misread identifiers
// are never such (their response forms a header-less run of its own).
bool isUnanswered(const Layer2Record& record);

// The record's faults. An unanswered header is a missing response, not an
// incomplete one, except where LIN expects silence: an event-triggered
// header that no node with news answers (the decoder flags nothing), and a
// slave-response header that no slave has anything to send for, which is
// how a master polls for diagnostic answers; neither is a fault.
FaultSet faultsOf(const Layer2Record& record);
// The same from a record's flags, identifier field and data byte count.
FaultSet faultsOf(uint8_t flags, uint8_t id, uint32_t dataCount);

// The flags that make a layer-3 item faulty: a faulty frame, or a
// transport PDU that broke off or came out of sequence. An idle marker or
// traffic no frame used is no fault.
inline constexpr uint8_t kItemFaults = ItemError | PduBroken | PduSequenceError;

// The names of `faults` in the table's order.
std::vector<std::string_view> faultNames(FaultSet faults);

}  // namespace lindec::faults
