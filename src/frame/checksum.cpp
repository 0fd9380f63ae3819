/*
 * Seeds the sum: starting at pid equals adding it to 0.
 */
#include "frame/checksum.h"

#include "ldf/database.h"

namespace lindec {

uint8_t checksumStart(uint8_t checksumModel, uint8_t pid) {
  return checksumModel == ChecksumClassic ? 0 : pid;
}

}  // namespace lindec
