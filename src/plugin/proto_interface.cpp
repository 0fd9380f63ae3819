// The plug-in's one exported entry point.
#include <cstring>

#include "frame/decode_frames.h"
#include "frame/display_frame.h"
#include "instance/lin_decoder.h"
#include "lindec/proto_host.h"
#include "phy/decode_samples.h"
#include "phy/display_field.h"
#include "signal/decode_items.h"
#include "signal/display_item.h"

namespace lindec {

namespace {

constexpr uint32_t kPluginVersion = 2;
constexpr int32_t kDefaultJitterSyncFieldDiv = 200;
constexpr int64_t kDefaultMaxSpikeTime = 12800;
constexpr uint32_t kLayer1RecordSize = 32;
constexpr uint32_t kLayer2RecordSize = 48;
constexpr uint32_t kLayer3RecordSize = 48;
constexpr uint32_t kLayerCount = 3;

// Registers the six options in their fixed order, each with its default
// stored first so the host sees it and may overwrite it.
void registerOptions(ProtoHost* host, LinDecoder* decoder) {
  host->registerOption(host, nullptr, "<channel>", OptionChannel);
  decoder->ldf[0] = '\0';
  host->registerOption(host, decoder->ldf, "<ldf>", OptionFilePath);
  decoder->hideNoenc = 0;
  host->registerOption(host, &decoder->hideNoenc, "SHOWnoenc,HIDEnoenc", OptionChoice);
  decoder->compositeConfig[0] = '\0';
  host->registerOption(host, decoder->compositeConfig, "<compositeConfig>", OptionText);
  decoder->jitterSyncFieldDiv = kDefaultJitterSyncFieldDiv;
  host->registerOption(host, &decoder->jitterSyncFieldDiv, "<jitterSyncFieldDiv>", OptionInt32);
  decoder->maxSpikeTime = kDefaultMaxSpikeTime;
  host->registerOption(host, &decoder->maxSpikeTime, "<maxSpikeTime>", OptionInt64);
  // A host may fill the text options up to their last byte; keep them terminated.
  decoder->ldf[kFilePathSize - 1] = '\0';
  decoder->compositeConfig[kOptionTextSize - 1] = '\0';
}

}  // namespace

}  // namespace lindec

extern "C" __attribute__((visibility("default"))) int32_t PROTO_Interface(lindec::ProtoHost* host,
                                                                          uint32_t /*unused*/) {
  using namespace lindec;
  if (host->version >= 2) host->pluginVersion = kPluginVersion;
  auto* decoder = static_cast<LinDecoder*>(allocateThrough(&host, sizeof(LinDecoder)));
  if (decoder == nullptr || !initDecoder(decoder, host)) return -1;

  registerOptions(host, decoder);
  host->registerDecoder(host, decodeSamples, decoder, kLayer1RecordSize, 1);
  host->registerDisplay(host, displayField, decoder, 1);
  // The layers that read the database exist only when the host named an
  // LDF while "<ldf>" was being registered.
  if (decoder->ldf[0] != '\0') {
    host->registerDecoder(host, decodeFrames, decoder, kLayer2RecordSize, 2);
    host->registerDisplay(host, displayFrame, decoder, 2);
    host->registerDecoder(host, decodeItems, decoder, kLayer3RecordSize, 3);
    host->registerDisplay(host, displayItem, decoder, 3);
    host->registerLabel(host, labelItem, decoder, 3);
    host->setLayerCount(host, kLayerCount);
  }
  return 1;
}
