// The signals of one frame's data, each rendered through its encoding type.
#pragma once

#include <cstdint>

#include "lindec/proto_host.h"

namespace lindec {

struct LinDecoder;
struct LdfFrame;

// Writes every defined signal of `frame` with its value, in the order the
// frame lists them, through `output`'s text slots: "name: value" in
// kStyleSignalName, ASCII text in kStyleAsciiText and kStyleAsciiAfterNul,
// kStyleValue in between. `data` holds
// `dataCount` received bytes. A signal that does not lie within the frame's
// length and within the received bytes is written "Signal broken! ": no bit
// beyond the received bytes is read (an event-triggered frame's response
// may be shorter than the associated frame it names). With the instance's
// hideNoenc set, signals without an encoding type are left out.
void formatSignals(ProtoHost* output, const LinDecoder* decoder, const LdfFrame* frame,
                   const uint8_t* data, uint32_t dataCount);

}  // namespace lindec
