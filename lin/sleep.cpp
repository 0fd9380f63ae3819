#include "lin/sleep.h"

#include "lin/frame_ids.h"
#include "lindec/records.h"

namespace lindec::lin {

bool isGoToSleep(uint8_t id, uint8_t flags, std::span<const uint8_t> data) {
  // A slave discards a frame it did not receive whole and sound.
  constexpr uint8_t kDiscarded =
      Headerless | PidError | Incomplete | ChecksumError | PhysicalBitError;
  return id == kMasterRequestId && (flags & kDiscarded) == 0 && !data.empty() &&
         data.front() == kGoToSleepByte;
}

}  // namespace lindec::lin
