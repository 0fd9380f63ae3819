// Stand-in plug-ins for the command's failure paths, one behaviour per
// module: an entry point that refuses (-1), a layer that fails (-2), and a
// layer that runs until the host asks it to stop.
#include <cstdio>
#include <cstdlib>

#include "lindec/proto_host.h"
#include "lindec/records.h"

namespace {

[[maybe_unused]] int32_t failLayer(lindec::ProtoHost*, void*, int32_t, const void*, int32_t,
                                   void*) {
  return -2;
}

[[maybe_unused]] int32_t runUntilCancelled(lindec::ProtoHost* host, void*, int32_t, const void*,
                                           int32_t, void*) {
  // Tells the test that the layer runs, so its interrupt lands in the layer.
  if (const char* started = std::getenv("LINDEC_TEST_STARTED_FILE")) {
    if (FILE* marker = std::fopen(started, "w")) std::fclose(marker);
  }
  while (host->pollCancel(host) == 0) {
  }
  return -2;
}

}  // namespace

extern "C" int32_t PROTO_Interface(lindec::ProtoHost* host, uint32_t) {
#if defined(LINDEC_TEST_REFUSE)
  (void)host;
  return -1;
#else
#if defined(LINDEC_TEST_WAIT_FOR_CANCEL)
  lindec::DecodeFn decode = runUntilCancelled;
#else
  lindec::DecodeFn decode = failLayer;
#endif
  host->registerDecoder(host, decode, nullptr, sizeof(lindec::Layer1Record), 1);
  return 1;
#endif
}
