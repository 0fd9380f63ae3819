#include "frame/node_configuration.h"

namespace lindec {

// A stand-in until the node-configuration tracking replaces it: every
// diagnostic frame keeps diagClass 0 (DiagNone) and nothing is reassigned.
int trackNodeConfiguration(LinDecoder* /*decoder*/, FrameAssembler* /*assembler*/) {
  return 1;
}

}  // namespace lindec
