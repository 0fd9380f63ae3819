#include "frame/event_triggered.h"

#include "frame/protected_id.h"
#include "ldf/database_assignments.h"
#include "ldf/database_lookup.h"

namespace lindec {

namespace {

// The code for `record`, a complete response to the event-triggered `frame`;
// 0 when its first byte names one of the associated frames.
uint8_t eventTriggeredCode(const LdfDatabase* database, const LdfFrame* frame,
                           const Layer2Record& record) {
  const RecordArray* entries = &frame->entries;
  if (size(entries) == 0) return EtNoFrames;
  if (record.dataCount == 0) return EtPidError;
  const uint8_t pid = frameData(record)[0];
  if (!isValidPid(pid)) return EtPidError;
  uint32_t carried = 0;
  if (!findFrameById(database, pid & kFrameIdMask, record.configGeneration, &carried)) {
    return EtFrameNotAssociated;
  }
  for (uint32_t i = 0; i < size(entries); ++i) {
    if (elementAt<FrameEntry>(entries, i)->index == carried) return 0;
  }
  return EtFrameNotAssociated;
}

}  // namespace

void checkEventTriggered(const LdfDatabase* database, const LdfFrame* frame, Layer2Record* record) {
  record->flags |= eventTriggeredCode(database, frame, *record);
}

}  // namespace lindec
