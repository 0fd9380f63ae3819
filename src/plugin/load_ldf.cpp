#include "plugin/load_ldf.h"

namespace lindec {

// The LDF front end is not part of the plug-in yet: no layer that reads a
// database is registered, so a run has nothing to load and goes straight
// to the samples.
int loadLdf(LinDecoder* decoder) {
  decoder->database = nullptr;
  return 1;
}

}  // namespace lindec
