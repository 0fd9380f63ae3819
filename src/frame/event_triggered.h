// The check of an event-triggered frame's response against its
// associated frames.
#pragma once

#include "lindec/records.h"

namespace lindec {

struct LdfDatabase;
struct LdfFrame;

// Sets the event-triggered code in `record`'s flags when its first data
// byte does not name one of `frame`'s associated frames at the record's
// configGeneration: EtNoFrames when the frame has none, EtPidError when the
// byte is not a valid PID (or the response has no data byte), and
// EtFrameNotAssociated when the identifier names no frame or one that is
// not associated. A good response leaves the flags as they are.
void checkEventTriggered(const LdfDatabase* database, const LdfFrame* frame, Layer2Record* record);

}  // namespace lindec
