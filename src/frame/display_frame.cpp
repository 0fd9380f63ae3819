#include "frame/display_frame.h"

#include "frame/protected_id.h"
#include "instance/lin_decoder.h"
#include "ldf/database.h"
#include "ldf/database_assignments.h"
#include "ldf/database_lookup.h"
#include "lindec/records.h"
#include "lindec/text_styles.h"
#include "support/host_output.h"

namespace lindec {

namespace {

// Every flag but Headerless is a problem worth a remark.
constexpr uint8_t kProblemFlags = 0x7F;

// ORDER FrameKind
constexpr const char* kFrameKindAbbreviations[] = {"NA", "UF", "SF", "ET", "DF"};
static_assert(sizeof(kFrameKindAbbreviations) / sizeof(kFrameKindAbbreviations[0]) ==
              Diagnostic + 1);
constexpr const char* kNoFrameAbbreviation = kFrameKindAbbreviations[FrameKindUnset];

// When the record's frame is no longer found (the database changed since
// the record was decoded), the number of missing bytes is unknown.
constexpr const char* kIncompleteUnknownLength = "Frame incomplete! ";

// What fills a remark's one conversion, if it has one.
enum class RemarkValue { None, MissingBytes, FirstByte, FirstByteId };

struct Remark {
  uint8_t mask;
  uint8_t value;  // the remark applies when flags & mask equals it
  const char* format;
  RemarkValue fill;
};

// In the order the remarks are written.
constexpr Remark kRemarks[] = {
    {PhysicalBitError, PhysicalBitError, "Physical bit error! ", RemarkValue::None},
    {PidError, PidError, "PID error! ", RemarkValue::None},
    {Incomplete, Incomplete, "Frame incomplete, %hu data byte(s) + checksum are missing! ",
     RemarkValue::MissingBytes},
    {IdUndefined, IdUndefined, "ID not defined! ", RemarkValue::None},
    {ChecksumError, ChecksumError, "Checksum eror! ", RemarkValue::None},
    {EventTriggeredMask, EtNoFrames, "Event triggered frame has no triggered frame defined! ",
     RemarkValue::None},
    {EventTriggeredMask, EtPidError, "Event triggered frame PID (0x%02hhX) error! ",
     RemarkValue::FirstByte},
    {EventTriggeredMask, EtFrameNotAssociated,
     "Frame ID (0x%02hhX) not added to event triggered frame! ", RemarkValue::FirstByteId},
};

// The frame the record's id names at its generation, or null.
const LdfFrame* frameOf(const LinDecoder* decoder, const Layer2Record& record) {
  uint32_t index = 0;
  const LdfDatabase* database = decoder->database;
  if (database == nullptr || !findFrameById(database, record.id, record.configGeneration, &index)) {
    return nullptr;
  }
  return getFrame(database, index);
}

void writeHead(ProtoHost* output, const Layer2Record& record, const LdfFrame* frame) {
  if (record.flags & Headerless) {
    setTextStyle(output, kStyleLabel);
    writeFormatted(output, "%hu data bytes", record.dataCount);
    return;
  }
  setTextStyle(output, kStyleFrameName);
  if (record.flags & PidError) {
    writeFormatted(output, "PID: 0x%02hhX ", record.id);
  } else {
    writeFormatted(output, "ID: 0x%02hhX ", record.id);
  }
  const bool known = frame != nullptr && frame->kind <= Diagnostic;
  writeFormatted(output, "(%s)",
                 known ? kFrameKindAbbreviations[frame->kind] : kNoFrameAbbreviation);
}

void writeRemark(ProtoHost* output, const Remark& remark, const Layer2Record& record,
                 const LdfFrame* frame) {
  const uint8_t first = record.dataCount > 0 ? frameData(record)[0] : 0;
  switch (remark.fill) {
    case RemarkValue::None:
      writeFormatted(output, "%s", remark.format);
      return;
    case RemarkValue::MissingBytes:
      if (frame == nullptr || frame->length < record.dataCount) {
        writeFormatted(output, "%s", kIncompleteUnknownLength);
        return;
      }
      writeFormatted(output, remark.format,
                     static_cast<uint16_t>(frame->length - record.dataCount));
      return;
    case RemarkValue::FirstByte:
      writeFormatted(output, remark.format, first);
      return;
    case RemarkValue::FirstByteId:
      writeFormatted(output, remark.format, static_cast<uint8_t>(first & kFrameIdMask));
      return;
  }
}

}  // namespace

void displayFrame(ProtoHost* output, const void* data, void* context) {
  const auto& record = *static_cast<const Layer2Record*>(data);
  const auto* decoder = static_cast<const LinDecoder*>(context);
  // The head's lookup uses `id` as stored, also the raw byte of a PID error.
  const LdfFrame* frame = (record.flags & Headerless) ? nullptr : frameOf(decoder, record);
  writeHead(output, record, frame);
  const uint8_t* bytes = frameData(record);
  for (uint32_t i = 0; i < record.dataCount; ++i)
    writeFormatted(output, ", 0x%02hhX", bytes[i]);
  if ((record.flags & kProblemFlags) == 0) return;
  setTextStyle(output, kStyleSignalName);
  writeFormatted(output, "    ");
  setTextStyle(output, kStyleError);
  for (const Remark& remark : kRemarks) {
    if ((record.flags & remark.mask) == remark.value) writeRemark(output, remark, record, frame);
  }
}

}  // namespace lindec
