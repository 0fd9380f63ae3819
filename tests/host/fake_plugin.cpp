// A stand-in plug-in for the loader tests: the entry point registers one
// layer and says so in the log.
#include "lindec/proto_host.h"
#include "lindec/records.h"

namespace {

int32_t decodeNothing(lindec::ProtoHost*, void*, int32_t, const void*, int32_t, void*) {
  return 0;
}

}  // namespace

extern "C" int32_t PROTO_Interface(lindec::ProtoHost* host, uint32_t) {
  if (host->version >= 2) host->pluginVersion = 2;
  host->setLayerCount(host, 1);
  host->registerDecoder(host, decodeNothing, nullptr, sizeof(lindec::Layer1Record), 1);
  host->writeText(host, "fake plug-in ready");
  return 1;
}
