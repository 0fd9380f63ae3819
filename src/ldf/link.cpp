#include "ldf/link.h"

#include "ldf/database_lookup.h"
#include "support/log_sink.h"
#include "support/value_stack.h"

namespace lindec {

namespace {

// Room for the event-triggered frames before the stack has to grow.
constexpr uint32_t kEventTriggeredCapacity = 20;
// Protocol majors below this use the classic checksum.
constexpr uint8_t kEnhancedChecksumMajor = 2;

const char* nameOrEmpty(const char* name) {
  return name != nullptr ? name : "";
}

// A node is properly defined when its chain of logical nodes ends at the
// master or at a node with attributes. The chain is followed as
// resolveLogicalNode follows it, so the node pass judges the node that
// publishers and subscribers were mapped to: a chain that reaches index 0
// (a composite node named like the master) ends at the master, which the
// Nodes section defines; a chain that comes back on itself has no node on
// the bus, resolveLogicalNode leaves it at a Logical node, and it counts
// as not defined.
bool chainEndsDefined(const LdfDatabase* database, uint32_t node) {
  uint32_t reached = resolveLogicalNode(database, node);
  if (reached == kMasterNode) return true;
  const LdfNode* end = getNode(database, reached);
  return end != nullptr && end->state == Defined;
}

void checkNodes(const LdfDatabase* database, LogSink* log) {
  const uint32_t last = size(&database->nodes);
  for (uint32_t node = kFirstSlaveNode; node <= last; ++node) {
    if (chainEndsDefined(database, node)) continue;
    print(log, "ERROR: slave node '%s' is not properly defined!\n",
          nameOrEmpty(nodeName(database, node)));
  }
}

// Whether a version read from the file is a LIN 1.x one. A version that
// was never read, or whose text was no version, stays 0.0, which no version
// text gives: such a version is unknown and never asks for the classic
// checksum ("J2602_1_1.0" and "ISO17987:2015" name enhanced-checksum
// buses, and a node's LIN_protocol in the wrong quoting form says nothing).
bool isLin1(LinVersion version) {
  const bool known = version.major != 0 || version.minor != 0;
  return known && version.major < kEnhancedChecksumMajor;
}

// A subscriber that makes the frame use the classic checksum: a slave with
// attributes of protocol 1.x. The master asks for it only through the
// file's own protocol version, which then covers every frame.
bool needsClassicChecksum(const LdfDatabase* database, uint32_t subscriber) {
  if (subscriber == kMasterNode) return false;
  const LdfNode* node = getNode(database, subscriber);
  return node != nullptr && node->state == Defined && isLin1(node->protocolVersion);
}

// The signals of an unconditional or sporadic frame: each defined signal
// must have the frame's publisher, and its subscribers decide the checksum.
void checkFrameSignals(const LdfDatabase* database, LdfFrame* frame, LogSink* log) {
  for (uint32_t i = 0; i < size(&frame->entries); ++i) {
    const LdfSignal* signal = getSignal(database, elementAt<FrameEntry>(&frame->entries, i)->index);
    if (signal == nullptr || !(signal->flags & SignalDefined)) continue;
    if (frame->publisher != signal->publisher) {
      print(log, "ERROR: publisher of frame '%s' and signal '%s' don't match: ('%s' != '%s')!\n",
            frame->name, signal->name, nameOrEmpty(nodeName(database, frame->publisher)),
            nameOrEmpty(nodeName(database, signal->publisher)));
      continue;
    }
    if (frame->checksumModel == ChecksumClassic) continue;
    for (uint32_t s = 0; s < size(&signal->subscribers); ++s) {
      if (needsClassicChecksum(database, *elementAt<uint32_t>(&signal->subscribers, s))) {
        frame->checksumModel = ChecksumClassic;
        break;
      }
    }
  }
}

// 0 when an event-triggered frame could not be kept for the next pass.
int checkFrames(const LdfDatabase* database, ValueStack* eventTriggered, LogSink* log) {
  for (uint32_t index = 0; index < size(&database->frames); ++index) {
    LdfFrame* frame = getFrame(database, index);
    if (!frame->defined) {
      print(log, "ERROR: frame '%s' is not properly defined!\n", frame->name);
    } else if (frame->kind == EventTriggered) {
      if (!push(eventTriggered, index)) return 0;
    } else if (frame->kind == Unconditional || frame->kind == Sporadic) {
      // A LIN 1.x cluster knows only the classic checksum, whoever
      // subscribes: a 1.3 file has no node attributes to tell by.
      if (isLin1(database->protocolVersion)) frame->checksumModel = ChecksumClassic;
      checkFrameSignals(database, frame, log);
    }
  }
  return 1;
}

// The last event-triggered frame found comes first. Each takes what its
// first associated frame has after the checksum rule of the frame pass.
void linkEventTriggeredFrames(const LdfDatabase* database, ValueStack* eventTriggered,
                              LogSink* log) {
  uint32_t index = 0;
  while (pop(eventTriggered, &index)) {
    LdfFrame* frame = getFrame(database, index);
    bool first = true;
    uint8_t length = 0;
    uint8_t checksumModel = ChecksumUnset;
    for (uint32_t i = 0; i < size(&frame->entries); ++i) {
      const LdfFrame* associated =
          getFrame(database, elementAt<FrameEntry>(&frame->entries, i)->index);
      if (associated == nullptr) continue;
      if (first) {
        first = false;
        length = associated->length;
        checksumModel = associated->checksumModel;
      } else if (associated->length != length || associated->checksumModel != checksumModel) {
        print(log,
              "ERROR: frame '%s' can't be added to event triggered frame '%s'. Either length or "
              "checksum type does NOT match!\n",
              associated->name, frame->name);
      }
    }
    frame->length = length;
    frame->checksumModel = checksumModel;
  }
}

void checkSignals(const LdfDatabase* database, LogSink* log) {
  for (uint32_t index = 0; index < size(&database->signals); ++index) {
    const LdfSignal* signal = getSignal(database, index);
    if (signal->flags & SignalDefined) continue;
    print(log, "ERROR: signal '%s' is not properly defined!\n", signal->name);
  }
}

void checkEncodingTypes(const LdfDatabase* database, LogSink* log) {
  for (uint32_t index = 0; index < size(&database->encodingTypes); ++index) {
    const LdfEncodingType* type = getEncodingType(database, index);
    if (type->defined) continue;
    // The misspelling is the message's own.
    print(log, "ERROR: singal encoding type '%s' is not properly defined!\n", type->name);
  }
}

void checkCompositeConfig(const LdfDatabase* database, const ParserState* parser, LogSink* log) {
  if (parser->compositeFound || database->compositeConfig == nullptr) return;
  print(log, "WARNING: declared composite configuration name '%s' could not be found in LDF!\n",
        database->compositeConfig);
}

}  // namespace

int linkDatabase(LdfDatabase* database, const ParserState* parser, LogSink* log) {
  ValueStack eventTriggered;
  if (!init(&eventTriggered, kEventTriggeredCapacity, database->owner)) return 0;
  checkNodes(database, log);
  if (!checkFrames(database, &eventTriggered, log)) {
    release(&eventTriggered);
    return 0;
  }
  linkEventTriggeredFrames(database, &eventTriggered, log);
  release(&eventTriggered);
  checkSignals(database, log);
  checkEncodingTypes(database, log);
  checkCompositeConfig(database, parser, log);
  return 1;
}

}  // namespace lindec
