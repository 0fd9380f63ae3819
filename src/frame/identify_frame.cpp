/*
 * Makes the frame a PID names the assembler's current one and seeds the checksum from its model.
 */
#include "frame/identify_frame.h"

#include "frame/checksum.h"
#include "frame/frame_id_cache.h"
#include "frame/protected_id.h"
#include "ldf/database.h"

namespace lindec {

int identifyFrame(const LdfDatabase* database, FrameAssembler* assembler, uint8_t pid) {
  if (database == nullptr) return 0;
  LdfFrame* frame = cachedFrameById(&assembler->frameIds, database, pid & kFrameIdMask,
                                    assembler->configGeneration);
  // Both fields are written past this test, so an unknown identifier leaves them untouched.
  if (frame == nullptr) return 0;
  assembler->frame = frame;
  assembler->runningChecksum = checksumStart(frame->checksumModel, pid);
  return 1;
}

}  // namespace lindec
