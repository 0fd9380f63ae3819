// Value change dump (VCD) files: 1-bit wires read as transitions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/transition_stream.h"
#include "host/transition.h"

namespace lindec::capture {

// Reads one 1-bit wire (a scalar, or a vector of width 1) of a VCD file.
//
// Times are converted from the file's timescale (1 fs to 100 s; 1 ns when the
// header has none) to ns, rounding to the nearest ns, halves up. Changes that
// then fall on the same ns, like several changes under one timestamp, leave
// the last one in force. The capture starts at the wire's first value and
// ends at the last timestamp of the file, which may be later than the wire's
// last change. x and z read as recessive and are counted.
//
// A wire is named by its dotted path through the scopes (`top.lin.rx`) or by
// any tail of it (`lin.rx`, `rx`) that fits only one wire; its index counts
// the 1-bit wires in the order they are declared.
bool readVcd(const std::string& path, const ReadOptions& options, Capture* out, std::string* error);
// The same as a stream; null with *error when the header is at fault.
std::unique_ptr<TransitionStream> openVcdStream(const std::string& path, const ReadOptions& options,
                                                std::string* error);
// The same, read through `path` (such as /dev/stdin, for a live pipe) and
// named `name` in messages.
std::unique_ptr<TransitionStream> openVcdStreamNamed(const std::string& path,
                                                     const std::string& name,
                                                     const ReadOptions& options,
                                                     std::string* error);

// Writes `transitions` (times >= 0 and increasing) as one wire `wireName` in
// scope `top`, timescale 1 ns. A last entry that repeats the level becomes a
// bare timestamp, so reading the file back gives the same list.
bool writeVcd(const std::string& path, const std::vector<host::Transition>& transitions,
              const std::string& wireName, std::string* error);

}  // namespace lindec::capture
