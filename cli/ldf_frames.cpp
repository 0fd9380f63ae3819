#include "cli/ldf_frames.h"

#include "decoder_access/frame_lookup.h"
#include "decoder_access/ldf_database.h"
#include "synth/frame_script.h"

namespace lindec::cli {

namespace {

constexpr uint32_t kBitsPerByte = 8;

// Frames as layer 2 identifies them: before any node configuration.
const LdfFrame* frameAt(const LdfDatabase& database, uint8_t id) {
  return access::frameByIdAt(&database, id, access::kFileGeneration);
}

// Layer 2 starts the sum without the identifier for the classic model only,
// so an unset model checks as enhanced there.
synth::ChecksumModel modelOf(const LdfFrame& frame) {
  return frame.checksumModel == ChecksumClassic ? synth::ChecksumModel::Classic
                                                : synth::ChecksumModel::Enhanced;
}

// The bits of the frame's `length` data bytes that its signals cover.
std::vector<uint8_t> signalBits(const LdfDatabase& database, const LdfFrame& frame) {
  std::vector<uint8_t> masks(frame.length, 0);
  for (uint32_t i = 0; i < size(&frame.entries); ++i) {
    const FrameEntry& entry = *elementAt<FrameEntry>(&frame.entries, i);
    const LdfSignal* signal = getSignal(&database, entry.index);
    if (signal == nullptr) continue;
    const uint32_t end = uint32_t{entry.bitOffset} + signal->sizeBits;
    for (uint32_t bit = entry.bitOffset; bit < end && bit < masks.size() * kBitsPerByte; ++bit)
      masks[bit / kBitsPerByte] |= static_cast<uint8_t>(1u << (bit % kBitsPerByte));
  }
  return masks;
}

}  // namespace

synth::ChecksumModel ldfChecksumModel(const LdfDatabase& database, uint8_t id) {
  const LdfFrame* frame = frameAt(database, id);
  return frame != nullptr ? modelOf(*frame) : synth::defaultChecksumModel(id);
}

std::vector<synth::RandomFrameShape> ldfRandomFrameShapes(const LdfDatabase& database) {
  std::vector<synth::RandomFrameShape> shapes;
  for (uint8_t id = 0; id <= synth::kMaxRandomId; ++id) {
    const LdfFrame* frame = frameAt(database, id);
    if (frame == nullptr || frame->kind != Unconditional ||
        frame->length < synth::kMinFrameDataBytes || frame->length > synth::kMaxFrameDataBytes) {
      continue;
    }
    shapes.push_back({id, modelOf(*frame), signalBits(database, *frame)});
  }
  return shapes;
}

}  // namespace lindec::cli
