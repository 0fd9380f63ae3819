/*
 * Checks the range first, so lin::protectedId gets no identifier above kMaxFrameId from here.
 */
#include "synth/lin_math.h"

#include <stdexcept>

namespace lindec::synth {

uint8_t protectedId(uint8_t id) {
  if (id > kMaxFrameId) throw std::invalid_argument("frame identifier above 0x3F");
  return lin::protectedId(id);
}

}  // namespace lindec::synth
