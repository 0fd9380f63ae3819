#include "cli/pcapng_output.h"

#include "capture/pcapng_writer.h"
#include "decoder_access/frame_lookup.h"
#include "decoder_access/ldf_database.h"
#include "faults/frame_faults.h"
#include "lin/checksum.h"
#include "lin/frame_ids.h"
#include "lin/sleep.h"

namespace lindec::cli {

namespace {

constexpr uint8_t kMessageFormatRevision = 1;
constexpr uint8_t kMessageTypeFrame = 0;
constexpr uint8_t kMessageTypeEvent = 3;
constexpr uint8_t kChecksumUnknown = 0;
constexpr uint8_t kChecksumClassic = 1;
constexpr uint8_t kChecksumEnhanced = 2;
constexpr uint32_t kMaxPayload = 8;

// Error bits of the message header.
constexpr uint8_t kErrorNoSlaveResponse = 0x01;
constexpr uint8_t kErrorFraming = 0x02;
constexpr uint8_t kErrorParity = 0x04;
constexpr uint8_t kErrorChecksum = 0x08;
constexpr uint8_t kErrorInvalidId = 0x10;

// Event identifiers, sent most significant byte first.
constexpr uint32_t kEventGoToSleep = 0xB0B0B0B0;

uint8_t receivedPid(const Layer2Record& r) {
  return lin::receivedPid(r.id, r.flags);
}

// The frame's model as its LDF states it, for a frame the LDF defines (so
// that a wrong checksum still shows which sum was due); else the model the
// received checksum satisfies, unknown when it satisfies none.
uint8_t checksumType(const Layer2Record& r, const uint8_t* data, const LdfDatabase* database) {
  // A header nobody answered (an empty event-triggered slot, say) carries
  // no checksum, and a header with a parity error names no frame for sure.
  if ((r.flags & PidError) != 0 || r.dataCount == 0) return kChecksumUnknown;
  const LdfFrame* frame = (r.flags & IdUndefined) == 0
                              ? access::frameByIdAt(database, r.id, r.configGeneration)
                              : nullptr;
  // Layer 2 checks an unset model as enhanced.
  if (frame != nullptr)
    return frame->checksumModel == ChecksumClassic ? kChecksumClassic : kChecksumEnhanced;
  if ((r.flags & (ChecksumError | Incomplete)) != 0) return kChecksumUnknown;
  const std::span<const uint8_t> bytes(data, r.dataCount);
  if (lin::linChecksum(lin::ChecksumModel::Classic, 0, bytes) == r.checksum)
    return kChecksumClassic;
  return lin::linChecksum(lin::ChecksumModel::Enhanced, receivedPid(r), bytes) == r.checksum
             ? kChecksumEnhanced
             : kChecksumUnknown;
}

// The message's error bits from the faults every view counts: a response
// that broke off, or a byte with a bad stop bit, is a framing error, a
// header no byte answered no response. Event-triggered answers have no bit
// of their own, and silence LIN expects (an empty event-triggered slot, a
// slave with no diagnostic answer) is no error here either.
uint8_t errorBits(const Layer2Record& r) {
  using namespace faults;
  const FaultSet found = faultsOf(r);
  uint8_t bits = 0;
  if (hasFault(found, FaultNoResponse)) bits |= kErrorNoSlaveResponse;
  if (hasFault(found, FaultIncomplete) || hasFault(found, FaultFraming) ||
      r.dataCount > kMaxPayload) {
    bits |= kErrorFraming;
  }
  if (hasFault(found, FaultParity)) bits |= kErrorParity;
  if (hasFault(found, FaultChecksum)) bits |= kErrorChecksum;
  if (hasFault(found, FaultUndefined)) bits |= kErrorInvalidId;
  return bits;
}

// The fifth byte packs three values: length in the high four bits, type in bits 2 and 3, checksum
// kind in bits 0 and 1. Eight data bytes with an enhanced checksum give 0x82; the sleep event
// gives 0x4C. A length above 15 would lose its top bits in the cast.
std::vector<uint8_t> header(uint8_t length, uint8_t type, uint8_t checksumKind, uint8_t pid,
                            uint8_t checksum, uint8_t errors) {
  return {kMessageFormatRevision,
          0,
          0,
          0,
          static_cast<uint8_t>(length << 4 | type << 2 | checksumKind),
          pid,
          checksum,
          errors};
}

}  // namespace

std::vector<uint8_t> linFrameMessage(const Layer2Record& record, const LdfDatabase* database) {
  if ((record.flags & Headerless) != 0) return {};
  const uint8_t* data = frameData(record);
  const uint32_t payload = record.dataCount < kMaxPayload ? record.dataCount : kMaxPayload;
  std::vector<uint8_t> message =
      header(static_cast<uint8_t>(payload), kMessageTypeFrame, checksumType(record, data, database),
             receivedPid(record), record.checksum, errorBits(record));
  message.insert(message.end(), data, data + payload);
  return message;
}

std::vector<uint8_t> linSleepEventMessage(const Layer2Record& record) {
  if (!lin::isGoToSleep(record.id, record.flags, {frameData(record), record.dataCount})) return {};
  std::vector<uint8_t> message = header(4, kMessageTypeEvent, kChecksumUnknown, 0, 0, 0);
  for (int shift = 24; shift >= 0; shift -= 8)
    message.push_back(static_cast<uint8_t>(kEventGoToSleep >> shift));
  return message;
}

namespace {

void writePackets(capture::PcapngWriter& writer, const std::vector<host::LayerResult>& results,
                  uint32_t interface, const LdfDatabase* database) {
  auto timestamp = [](int64_t t) { return t < 0 ? 0 : static_cast<uint64_t>(t); };
  for (const auto& result : results) {
    if (result.layer != 2) continue;
    for (int32_t i = 0; i < result.count(); ++i) {
      const auto& record = *static_cast<const Layer2Record*>(result.record(i));
      const std::vector<uint8_t> frame = linFrameMessage(record, database);
      if (frame.empty()) continue;
      writer.packet(interface, timestamp(record.startTime), frame.data(),
                    static_cast<uint32_t>(frame.size()));
      const std::vector<uint8_t> sleep = linSleepEventMessage(record);
      if (!sleep.empty()) {
        writer.packet(interface, timestamp(record.endTime), sleep.data(),
                      static_cast<uint32_t>(sleep.size()));
      }
    }
  }
}

}  // namespace

bool writeLinPcapngHeader(std::FILE* out, const std::string& channel) {
  capture::PcapngWriter writer(out, "lindec");
  writer.addInterface(kLinkTypeLin, channel);
  return writer.ok();
}

bool writeLinPcapngHeader(std::FILE* out, const std::vector<std::string>& buses) {
  capture::PcapngWriter writer(out, "lindec");
  for (const std::string& bus : buses)
    writer.addInterface(kLinkTypeLin, bus);
  return writer.ok();
}

bool writeLinPcapngPackets(std::FILE* out, const std::vector<host::LayerResult>& results,
                           uint32_t interface, const LdfDatabase* database) {
  capture::PcapngWriter writer = capture::PcapngWriter::continuing(out);
  writePackets(writer, results, interface, database);
  return writer.ok();
}

bool writeLinPcapng(std::FILE* out, const std::string& channel,
                    const std::vector<host::LayerResult>& results, const LdfDatabase* database) {
  return writeLinPcapngHeader(out, channel) && writeLinPcapngPackets(out, results, 0, database) &&
         std::fflush(out) == 0;
}

}  // namespace lindec::cli
