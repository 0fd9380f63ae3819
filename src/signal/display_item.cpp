/*
 * Turns one layer-3 record into a short label or a styled line of text for the host. Both
 * callbacks test the item's flags first, since idle markers and unused traffic are finished
 * without a frame, and then look the frame up in the instance's database. The frame's kind picks
 * the writer: plain frames go straight to the signal formatter, event-triggered ones first find
 * the frame that answered, and diagnostic ones are spelled out from their data bytes. Those bytes
 * come from the item's first layer-2 record, which must still be in place.
 */
#include "signal/display_item.h"

#include "instance/lin_decoder.h"
#include "ldf/database.h"
#include "ldf/database_assignments.h"
#include "ldf/database_lookup.h"
#include "lindec/text_styles.h"
#include "protocol/frame_id.h"
#include "signal/diagnostic_bytes.h"
#include "signal/format_signals.h"
#include "signal/service_names.h"
#include "support/host_output.h"

namespace lindec {

namespace {

// UnusedTraffic is left out of the mask; both callbacks test it before they use these flags.
constexpr uint8_t kErrorFlags = ItemError | PduBroken | PduSequenceError;

constexpr const char* kIdleLabel = "IDLE";
constexpr const char* kErrorLabel = "ERROR";
constexpr const char* kUnusedLabel = "UNUSED";
constexpr const char* kNoLabel = "";

// What fills a diagnostic remark's one conversion, if it has one.
enum class RemarkValue { None, SingleFrameLength, PduLength, SequenceNumber };

// The fill must agree with the conversion in the format: the two nibble fills go with a %hhu, the
// PDU length with a %hu, and None with no conversion at all.
struct DiagRemark {
  const char* format;  // null: no remark
  RemarkValue fill;
};

// By DiagClass (ORDER DiagClass).
constexpr DiagRemark kDiagRemarks[] = {
    {nullptr, RemarkValue::None},                                        // DiagNone
    {nullptr, RemarkValue::None},                                        // ConfigRequest
    {", not defined", RemarkValue::None},                                // ConfigRequestUndefined
    {nullptr, RemarkValue::None},                                        // ConfigResponse
    {", negative response", RemarkValue::None},                          // NegativeResponse
    {", unknown side effect", RemarkValue::None},                        // UnknownSideEffect
    {", unexpected response (no request detected)", RemarkValue::None},  // UnexpectedResponse
    {", not defined", RemarkValue::None},                                // ResponseUndefined
    {" (SF, %hhu bytes) ", RemarkValue::SingleFrameLength},              // SingleFrame
    {" (FF, %hu bytes) ", RemarkValue::PduLength},                       // FirstFrame
    {" (CF, no. %02hhu) ", RemarkValue::SequenceNumber},                 // ConsecutiveFrame
    {" PCI code unknown! ", RemarkValue::None},                          // PciUnknown
};
// This guards the number of rows, not their order: a class that is moved needs its row moved too,
// or writeRemark picks another class's text.
static_assert(sizeof(kDiagRemarks) / sizeof(kDiagRemarks[0]) == PciUnknown + 1);

const LinDecoder* instanceOf(void* context) {
  return static_cast<const LinDecoder*>(context);
}

// Null stands for a missing database as well as for an unknown frame, so callers have one pointer
// to test.
const LdfFrame* frameAt(const LinDecoder* decoder, uint32_t frame) {
  if (decoder->database == nullptr || frame == kNoFrame) return nullptr;
  return getFrame(decoder->database, frame);
}

void writeRemark(ProtoHost* output, const Layer2Record& record) {
  // A class beyond the last row would index past the table.
  if (record.diagClass > PciUnknown) return;
  const DiagRemark& remark = kDiagRemarks[record.diagClass];
  if (remark.format == nullptr) return;
  // For a PCI byte of 0x06 the nibble is a single frame's 6 bytes; for 0x23 it is a consecutive
  // frame's sequence number, written as 03.
  const uint8_t nibble = dataByte(record, kPciByte) & kPciLowNibble;
  switch (remark.fill) {
    case RemarkValue::None:
      writeFormatted(output, "%s", remark.format);
      return;
    case RemarkValue::SingleFrameLength:
    case RemarkValue::SequenceNumber:
      writeFormatted(output, remark.format, nibble);
      return;
    case RemarkValue::PduLength:
      // The nibble alone is not enough here: PCI 0x12 with a low byte of 0x34 announces 2 * 256 +
      // 52 = 564 bytes.
      writeFormatted(output, remark.format, firstFrameLength(record));
      return;
  }
}

// kMasterNode in the item means that decoding found no single addressee. The text then falls back
// on the NAD itself, the broadcast NAD as a word and others in hex.
void writeAddressee(ProtoHost* output, const LinDecoder* decoder, const Layer3Record& item,
                    uint8_t nad) {
  const char* name = item.node != kMasterNode && decoder->database != nullptr
                         ? nodeName(decoder->database, item.node)
                         : nullptr;
  if (name != nullptr) {
    writeFormatted(output, "%s", name);
  } else if (nad == kBroadcastNad) {
    writeFormatted(output, "%s", "broadcast");
  } else {
    writeFormatted(output, "0x%02hhX (unknown NAD)", nad);
  }
}

void writeDiagnostic(ProtoHost* output, const LinDecoder* decoder, const Layer3Record& item,
                     const Layer2Record& record) {
  const uint8_t nad = dataByte(record, kNadByte);
  // A first frame has the low byte of its length where other frames carry the SID, so its SID is
  // read one byte later.
  const uint8_t sid =
      dataByte(record, record.diagClass == FirstFrame ? kFirstFrameSidByte : kSidByte);
  writeFormatted(output, "%s", "DiagFrame <-> ");
  // NAD 0 makes the whole frame a command. Its other bytes are no PCI or SID, so the text ends
  // here without service or remark.
  if (nad == kSleepNad) {
    writeFormatted(output, "%s", "GOTO SLEEP");
    setTextStyle(output, kStyleValue);
    return;
  }
  writeAddressee(output, decoder, item, nad);
  writeFormatted(output, "%s", ", SID: ");
  const char* service = serviceName(sid);
  if (service != nullptr) {
    writeFormatted(output, "%s ", service);
  } else {
    writeFormatted(output, "0x%02hhX", sid);
  }
  setTextStyle(output, kStyleLabel);
  writeRemark(output, record);
  if (item.flags & kErrorFlags) itemAnnotations(output, item);
  const char* change = textById(decoder, record.text);
  if (change != nullptr) {
    setTextStyle(output, kStyleSignalName);
    setTextStyle(output, kStyleValue);
    writeFormatted(output, "%s", change);
  }
}

void writeEventTriggered(ProtoHost* output, const LinDecoder* decoder, const Layer3Record& item,
                         const LdfFrame& frame, const Layer2Record& record) {
  if (item.flags & kErrorFlags) itemAnnotations(output, item);
  // A slot nobody answered names the event-triggered frame alone.
  if (record.dataCount == 0) {
    writeFormatted(output, "%s", frame.name);
    return;
  }
  uint32_t associatedIndex = kNoFrame;
  const LdfFrame* associated = nullptr;
  // An answer to an event-triggered header starts with the protected identifier of the frame that
  // answered. The mask drops its two parity bits, so 0xC1 looks up identifier 0x01. The record's
  // own configuration generation goes into the lookup because node configuration can reassign
  // identifiers during a pass.
  if (record.dataCount > 0 && findFrameById(decoder->database, frameData(record)[0] & kFrameIdMask,
                                            record.configGeneration, &associatedIndex)) {
    associated = getFrame(decoder->database, associatedIndex);
  }
  // An identifier that cannot be resolved leaves the part after the colon empty and no signals
  // follow. Otherwise the data is passed on whole, so signal offsets count from the identifier
  // byte.
  writeFormatted(output, "%s: %s", frame.name, associated != nullptr ? associated->name : "");
  if (associated != nullptr)
    formatSignals(output, decoder, associated, frameData(record), record.dataCount);
}

// The name is preferred, then the identifier; with neither frame nor record, only the error
// remarks are written.
void writeFaultyItem(ProtoHost* output, const Layer3Record& item, const LdfFrame* frame,
                     const Layer2Record* record) {
  setTextStyle(output, kStyleItemName);
  if (frame != nullptr) {
    writeFormatted(output, "%s", frame->name);
  } else if (record != nullptr) {
    writeFormatted(output, (record->flags & PidError) ? "PID: 0x%02hhX" : "ID: 0x%02hhX",
                   record->id);
  }
  itemAnnotations(output, item);
}

}  // namespace

const char* labelItem(ProtoHost*, const void* data, void* context) {
  const auto& item = *static_cast<const Layer3Record*>(data);
  // This is a comparison and not a bit test: an item counts as idle only if no other flag is set.
  if (item.flags == IdleMarker) return kIdleLabel;
  if (item.flags & UnusedTraffic) return kUnusedLabel;
  if (item.flags & kErrorFlags) return kErrorLabel;
  const LdfFrame* frame = frameAt(instanceOf(context), item.frame);
  return frame != nullptr ? frame->name : kNoLabel;
}

void itemAnnotations(ProtoHost* output, const Layer3Record& item) {
  // The style changes even if no flag matches, which is why callers that do not yet know of a
  // fault test kErrorFlags first.
  setTextStyle(output, kStyleError);
  if (item.flags & ItemError) writeFormatted(output, "%s", " Error!");
  if (item.flags & PduBroken) writeFormatted(output, "%s", " PDU sequence error!");
  // The first frame counts as 1, so a wrong sequence number in the first consecutive frame is
  // reported at frame 2.
  if (item.flags & PduSequenceError)
    writeFormatted(output, " PDU sequence error at frame %hu of PDU!", item.errorFrame);
}

void displayItem(ProtoHost* output, const void* data, void* context) {
  auto* decoder = static_cast<LinDecoder*>(context);
  useHost(decoder, output);
  const auto& item = *static_cast<const Layer3Record*>(data);
  if (item.flags == IdleMarker) return;
  if (item.flags & UnusedTraffic) {
    setTextStyle(output, kStyleLabel);
    writeFormatted(output, "%s", "unused bus traffic");
    itemAnnotations(output, item);
    return;
  }
  // A PDU of several frames is described by its first record alone; the later ones are not read
  // here.
  const Layer2Record* record = item.recordCount > 0 ? item.records : nullptr;
  const LdfFrame* frame = frameAt(decoder, item.frame);
  // Layer 3 sets ItemError on such a frame although its layer-2 flags are zero. The exemption
  // below lets it reach writeDiagnostic, which still shows addressee and SID before the error
  // text.
  const bool pciOnly = record != nullptr && record->flags == 0 && record->diagClass == PciUnknown;
  if ((item.flags & ItemError) && !(pciOnly && frame != nullptr && frame->kind == Diagnostic)) {
    writeFaultyItem(output, item, frame, record);
    return;
  }
  setTextStyle(output, kStyleItemName);
  // Without a frame there is no kind to choose a writer by, so an item without error flags
  // produces no text here.
  if (frame == nullptr || record == nullptr) {
    if (item.flags & kErrorFlags) itemAnnotations(output, item);
    return;
  }
  switch (frame->kind) {
    case Unconditional:
    case Sporadic:
      writeFormatted(output, "%s", frame->name);
      if (item.flags & kErrorFlags) itemAnnotations(output, item);
      formatSignals(output, decoder, frame, frameData(*record), record->dataCount);
      return;
    case EventTriggered:
      writeEventTriggered(output, decoder, item, *frame, *record);
      return;
    case Diagnostic:
      writeDiagnostic(output, decoder, item, *record);
      return;
    default:
      if (item.flags & kErrorFlags) itemAnnotations(output, item);
      return;
  }
}

}  // namespace lindec
