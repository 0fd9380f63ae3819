// Decodes a random traffic case through all three layers and compares what
// each layer reports with what the script sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/transition.h"
#include "tests/property/random_traffic.h"

namespace lindec::property {

struct CaseReport {
  size_t fields = 0;  // layer-1 records the decode must give
  size_t frames = 0;  // layer-2 records it must give
  // Empty when every layer matched; else what differed, first things first.
  std::vector<std::string> problems;
};

// Renders the case, samples it at its samplerate as a sigrok session would
// hold it, decodes it with its LDF written to `ldfPath`, and checks:
// layer 1 writes exactly the breaks, sync fields and characters the line
// carried, each start within a sample of the sent edge; layer 2 finds every
// frame with its identifier, data, checksum verdict and diagnostic class,
// reports every fault with its flag and remark, and invents no record;
// layer 3 gives one item per frame, per diagnostic transport message (a
// first frame with its consecutive frames) and per faulty frame, each
// followed by its idle marker, with its flags, display text and label.
CaseReport checkTrafficCase(const TrafficCase& traffic, const std::string& ldfPath);

// The line as a sigrok session at `samplerateHz` samples it: each edge
// moves to the next sample, and pulses between two samples vanish.
std::vector<host::Transition> sampledLine(const std::vector<host::Transition>& line,
                                          uint64_t samplerateHz);

// "seed 17: 19200 baud, 52 samples per bit, 23 script items".
std::string describeCase(const TrafficCase& traffic);

}  // namespace lindec::property
