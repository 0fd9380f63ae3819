#include "signal/decode_items.h"

#include "instance/lin_decoder.h"
#include "ldf/database_assignments.h"
#include "lindec/records.h"
#include "signal/diagnostic_bytes.h"
#include "signal/item_assembler.h"
#include "signal/service_names.h"

namespace lindec {

namespace {

constexpr int32_t kGoOn = 1;
constexpr int32_t kCancelled = -2;
// The layer-2 flags that keep a faulty frame's identifier from naming a frame.
constexpr uint8_t kUnnamedFlags = PidError | IdUndefined;

// The node a diagnostic record addresses, or 0 for none. Assign NAD
// requests and their responses use the node's initial NAD. The broadcast
// NAD addresses every node, so it names none of them.
uint32_t addressedNode(const ItemAssembler& assembler, const Layer2Record& record) {
  const LdfDatabase* database = assembler.database;
  const uint8_t nad = dataByte(record, kNadByte);
  if (database == nullptr || nad == kBroadcastNad) return kMasterNode;
  uint32_t node = kMasterNode;
  const uint8_t sid = dataByte(record, kSidByte);
  if (sid == kAssignNadRequest || sid == kAssignNadResponse) {
    findNodeByInitialNad(database, nad, &node);
  } else {
    findNodeByNad(database, nad, record.configGeneration, &node);
  }
  return node;
}

void takeRecord(ItemAssembler* assembler) {
  Layer3Record* item = assembler->output;
  if (item->recordCount == 0) item->records = assembler->input;
  ++item->recordCount;
}

void beginWith(ItemAssembler* assembler) {
  assembler->output->startTime = assembler->input->startTime;
  assembler->output->frame = assembler->frame;
}

// The open PDU ends before the current input record: its item is broken
// and closed at the end of the record before.
int32_t breakPdu(ItemAssembler* assembler) {
  assembler->output->flags |= PduBroken;
  assembler->pduOpen = 0;
  return closeItem(assembler, (assembler->input - 1)->endTime);
}

void openPdu(ItemAssembler* assembler, const Layer2Record& record) {
  assembler->cfCounter = 1;
  const uint16_t length = firstFrameLength(record);
  if (length > kFirstFramePduBytes) {
    assembler->pduRemaining = static_cast<uint16_t>(length - kFirstFramePduBytes);
    assembler->pduOpen = 1;
  } else {
    assembler->pduRemaining = 0;
  }
}

void continuePdu(ItemAssembler* assembler, const Layer2Record& record) {
  ++assembler->cfCounter;
  const uint8_t expected = static_cast<uint8_t>((assembler->cfCounter - 1) % kSequenceNumbers);
  if ((dataByte(record, kPciByte) & kPciLowNibble) != expected) {
    assembler->output->flags |= PduSequenceError;
    assembler->output->errorFrame = assembler->cfCounter;
    assembler->pduOpen = 0;
  } else if (assembler->pduRemaining <= kConsecutiveFramePduBytes) {
    assembler->pduRemaining = 0;
    assembler->pduOpen = 0;
  } else {
    assembler->pduRemaining -= kConsecutiveFramePduBytes;
  }
}

int32_t takeGoodFrame(ItemAssembler* assembler) {
  const Layer2Record& record = *assembler->input;
  assembler->frame = itemFrameById(assembler, record.id, record.configGeneration);
  if (assembler->pduOpen && record.diagClass != ConsecutiveFrame) {
    const int32_t closed = breakPdu(assembler);
    if (closed != kGoOn) return closed;
  }
  takeRecord(assembler);
  Layer3Record* item = assembler->output;
  switch (record.diagClass) {
    case DiagNone:
      beginWith(assembler);
      break;
    case FirstFrame:
      beginWith(assembler);
      item->node = addressedNode(*assembler, record);
      openPdu(assembler, record);
      break;
    case ConsecutiveFrame:
      if (assembler->pduOpen) {
        continuePdu(assembler, record);
      } else {
        beginWith(assembler);
        item->flags |= PduBroken;
        item->node = addressedNode(*assembler, record);
      }
      break;
    default:  // the request and response classes, single frames, go-to-sleep
      beginWith(assembler);
      item->node = addressedNode(*assembler, record);
      break;
  }
  return kGoOn;
}

int32_t takeFaultyFrame(ItemAssembler* assembler) {
  const Layer2Record& record = *assembler->input;
  if (assembler->pduOpen) {
    const int32_t closed = breakPdu(assembler);
    if (closed != kGoOn) return closed;
  }
  Layer3Record* item = assembler->output;
  item->startTime = record.startTime;
  item->flags |= ItemError;
  if (record.flags & Headerless) {
    item->flags |= UnusedTraffic;
  } else if ((record.flags & kUnnamedFlags) == 0) {
    item->frame = itemFrameById(assembler, record.id, record.configGeneration);
    // A diagnostic frame faulty only in its PCI still names its addressee.
    if (record.flags == 0) item->node = addressedNode(*assembler, record);
  }
  takeRecord(assembler);
  return kGoOn;
}

// A record that layer 2 found sound. Of the PciUnknown frames only the
// go-to-sleep command is: it is a command of its own, not a transport-layer
// frame, so its PCI byte is no PCI.
bool isGoodFrame(const Layer2Record& record) {
  if (record.flags != 0) return false;
  return record.diagClass != PciUnknown || dataByte(record, kNadByte) == kSleepNad;
}

}  // namespace

int32_t decodeItems(ProtoHost* host, void* output, int32_t capacity, const void* input,
                    int32_t inputCount, void* context) {
  auto* decoder = static_cast<LinDecoder*>(context);
  useHost(decoder, host);
  ItemAssembler assembler;
  initItemAssembler(&assembler, static_cast<Layer3Record*>(output), capacity, decoder->database);
  // The output opens with an idle marker at time 0.
  int32_t result = beginItem(&assembler);
  if (result != kGoOn) return result;
  assembler.output->flags = IdleMarker;
  result = beginItem(&assembler);
  if (result != kGoOn) return result;

  const auto* first = static_cast<const Layer2Record*>(input);
  const Layer2Record* end = first + (inputCount > 0 ? inputCount : 0);
  for (assembler.input = first; assembler.input != end; ++assembler.input) {
    if (assembler.pollCounter == kPollInterval) {
      if (host->pollCancel(host) != 0) return kCancelled;
      assembler.pollCounter = 0;
    }
    ++assembler.pollCounter;
    result =
        isGoodFrame(*assembler.input) ? takeGoodFrame(&assembler) : takeFaultyFrame(&assembler);
    if (result == kGoOn && !assembler.pduOpen) {
      result = closeItem(&assembler, assembler.input->endTime);
    }
    if (result != kGoOn) return result;
  }
  if (assembler.pduOpen) {
    assembler.output->flags |= PduBroken;
    assembler.pduOpen = 0;
    result = closeItem(&assembler, (end - 1)->endTime);
    if (result != kGoOn) return result;
  }
  // The record opened last is still empty.
  return static_cast<int32_t>(assembler.recordCount - 1);
}

}  // namespace lindec
