/*
 * Turns a flags byte into names by testing it against a table, whose order is the order of the
 * answer. The views point at string literals, so they stay valid after the call.
 */
#include "cli/flag_names.h"

#include "lindec/records.h"

namespace lindec::cli {

namespace {

// A single bit has its mask as its value; the event-triggered rows share one mask, so at most one
// of them matches.
struct FlagName {
  uint8_t mask;
  uint8_t value;
  std::string_view name;
};

// In bit order. README's table of layer-2 flags lists the same names.
constexpr FlagName kFlagNames[] = {
    {PhysicalBitError, PhysicalBitError, "framing"},
    {PidError, PidError, "parity"},
    {Incomplete, Incomplete, "incomplete"},
    {IdUndefined, IdUndefined, "undefined"},
    {ChecksumError, ChecksumError, "checksum"},
    {EtFrameNotAssociated, EtNoFrames, "et-no-frames"},
    {EtFrameNotAssociated, EtPidError, "et-pid-error"},
    {EtFrameNotAssociated, EtFrameNotAssociated, "et-not-associated"},
    {Headerless, Headerless, "headerless"},
};
static_assert(sizeof kFlagNames / sizeof kFlagNames[0] == 9, "one name per bit or code value");

}  // namespace

std::vector<std::string_view> layer2FlagNames(uint8_t flags) {
  std::vector<std::string_view> names;
  for (const FlagName& f : kFlagNames)
    if ((flags & f.mask) == f.value) names.push_back(f.name);
  return names;
}

}  // namespace lindec::cli
