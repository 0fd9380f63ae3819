// Per-frame timing: the layer-2 records with a header, matched with their
// layer-1 fields and measured against the sync field's bit time.
#include <algorithm>

#include "analysis/bus_analysis.h"

namespace lindec::analysis {

namespace {

constexpr double kNsPerSecond = 1e9;
constexpr double kPercent = 100;
constexpr uint8_t kIdMask = 0x3F;
// A character is a start bit, eight data bits and a stop bit.
constexpr double kCharacterBits = 10;
// The sync field's five falling edges (start bit, bits 1, 3, 5, 7) span
// eight bit times.
constexpr int kSyncFalls = 5;
constexpr double kSyncFallSpanBits = 8;
// Nominal header: break, delimiter, sync and identifier fields.
constexpr double kHeaderNominalBits = 34;
// Headers and frames may take 40 % more than nominal.
constexpr double kAllowance = 1.4;
// Grouping from layer 1 alone: a response carries at most eight data bytes
// and a checksum.
constexpr size_t kMaxResponseBytes = 9;
// Bytes that start this long after the break are no part of its frame,
// whatever layer 2 made of them (it knows no time-outs): twice the longest
// frame allowed, so over-long frames are still measured, but a wake-up
// pulse read as a byte after an unanswered header is not taken for its
// response.
constexpr double kFrameWindowBits =
    2 * kAllowance * (kHeaderNominalBits + kCharacterBits * kMaxResponseBytes);

uint8_t protectedId(uint8_t id) {
  auto bit = [&](int n) { return (id >> n) & 1; };
  const int p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
  const int p1 = !(bit(1) ^ bit(3) ^ bit(4) ^ bit(5));
  return static_cast<uint8_t>((p1 << 7) | (p0 << 6) | (id & kIdMask));
}

// One header and the bytes that answered it, as layer 1 saw them.
struct FrameFields {
  int64_t index = -1;
  uint8_t id = 0;
  uint8_t flags = 0;
  uint32_t generation = 0;
  const Layer1Record* breakField = nullptr;
  const Layer1Record* sync = nullptr;
  const Layer1Record* pid = nullptr;
  std::vector<const Layer1Record*> bytes;  // after the identifier
  const Layer2Record* record = nullptr;
};

// The bit time from the sync field's falling edges; the identifier byte's
// length when the transitions do not show them.
double syncBitTime(std::span<const host::Transition> transitions, const FrameFields& fields) {
  auto at = std::lower_bound(transitions.begin(), transitions.end(), fields.sync->startTime,
                             [](const host::Transition& t, int64_t time) { return t.time < time; });
  int64_t falls[kSyncFalls];
  int found = 0;
  uint8_t previous = at == transitions.begin() ? 1 : (at - 1)->level;
  for (; at != transitions.end() && found < kSyncFalls; ++at) {
    if (at->level == 0 && previous != 0) falls[found++] = at->time;
    previous = at->level;
  }
  if (found == kSyncFalls && falls[kSyncFalls - 1] > falls[0]) {
    return static_cast<double>(falls[kSyncFalls - 1] - falls[0]) / kSyncFallSpanBits;
  }
  return static_cast<double>(fields.pid->endTime - fields.pid->startTime) / kCharacterBits;
}

// Layer-1 records from `from` on that belong to a header starting with the
// break at `from`: sync, identifier, then data bytes ending by `limit` and
// before the next break.
bool collectFields(std::span<const Layer1Record> layer1, size_t from, int64_t limit,
                   size_t maxBytes, FrameFields* fields) {
  fields->breakField = &layer1[from];
  size_t at = from + 1;
  while (at < layer1.size() && layer1[at].kind != KindSync && layer1[at].kind != KindBreak)
    ++at;
  if (at >= layer1.size() || layer1[at].kind != KindSync) return false;
  fields->sync = &layer1[at++];
  while (at < layer1.size() && layer1[at].kind != KindData && layer1[at].kind != KindBreak)
    ++at;
  if (at >= layer1.size() || layer1[at].kind != KindData) return false;
  fields->pid = &layer1[at++];
  // The identifier byte spans ten of the decoder's bit times.
  const double window = static_cast<double>(fields->pid->endTime - fields->pid->startTime) /
                        kCharacterBits * kFrameWindowBits;
  for (; at < layer1.size() && layer1[at].kind != KindBreak; ++at) {
    if (layer1[at].kind != KindData) continue;
    if (layer1[at].endTime > limit || fields->bytes.size() >= maxBytes ||
        static_cast<double>(layer1[at].startTime - fields->breakField->startTime) > window) {
      break;
    }
    fields->bytes.push_back(&layer1[at]);
  }
  return true;
}

std::vector<FrameFields> fieldsFromLayer2(const AnalysisInput& input) {
  std::vector<FrameFields> frames;
  const auto& layer1 = input.layer1;
  const auto& layer2 = *input.layer2;
  size_t cursor = 0;
  for (size_t i = 0; i < layer2.size(); ++i) {
    const Layer2Record& record = layer2[i];
    if (record.flags & Headerless) continue;
    while (cursor < layer1.size() &&
           (layer1[cursor].kind != KindBreak || layer1[cursor].startTime < record.startTime)) {
      ++cursor;
    }
    if (cursor >= layer1.size()) break;
    // A header the decoder could not place (a parity error or an identifier
    // the LDF lacks) ends at the identifier; its response is the header-less
    // record after it.
    int64_t limit = record.endTime;
    if ((record.flags & (PidError | IdUndefined)) && i + 1 < layer2.size() &&
        (layer2[i + 1].flags & Headerless)) {
      limit = layer2[i + 1].endTime;
    }
    FrameFields fields;
    fields.index = static_cast<int64_t>(i);
    fields.id = record.id & kIdMask;
    fields.flags = record.flags;
    fields.generation = record.configGeneration;
    fields.record = &record;
    if (collectFields(layer1, cursor, limit, SIZE_MAX, &fields))
      frames.push_back(std::move(fields));
  }
  return frames;
}

std::vector<FrameFields> fieldsFromLayer1(const AnalysisInput& input) {
  std::vector<FrameFields> frames;
  const auto& layer1 = input.layer1;
  for (size_t i = 0; i < layer1.size(); ++i) {
    if (layer1[i].kind != KindBreak) continue;
    FrameFields fields;
    if (!collectFields(layer1, i, INT64_MAX, kMaxResponseBytes, &fields)) continue;
    const uint8_t pid = fields.pid->value;
    fields.id = pid & kIdMask;
    if (protectedId(pid) != pid) fields.flags |= PidError;
    for (const Layer1Record* byte : fields.bytes) {
      if (byte->flags != 0) fields.flags |= PhysicalBitError;
    }
    if (fields.pid->flags != 0) fields.flags |= PhysicalBitError;
    frames.push_back(std::move(fields));
  }
  return frames;
}

FrameTiming measure(const AnalysisInput& input, const FrameFields& fields) {
  FrameTiming timing;
  timing.index = fields.index;
  timing.id = fields.id;
  timing.flags = fields.flags;
  timing.start = fields.breakField->startTime;
  const double bit = syncBitTime(input.transitions, fields);
  const double start = static_cast<double>(timing.start);
  auto byteEnd = [&](const Layer1Record* byte) {
    return static_cast<double>(byte->startTime) + kCharacterBits * bit;
  };
  timing.bitNs = bit;
  timing.baud = kNsPerSecond / bit;
  timing.breakBits = static_cast<double>(fields.breakField->endTime - timing.start) / bit;
  timing.delimiterBits =
      static_cast<double>(fields.sync->startTime - fields.breakField->endTime) / bit;
  const double pidEnd = byteEnd(fields.pid);
  timing.headerNs = pidEnd - start;
  timing.headerTooLong = timing.headerNs > kAllowance * kHeaderNominalBits * bit;
  timing.responseBytes = fields.bytes.size();
  timing.end = pidEnd;
  if (!fields.bytes.empty()) {
    const double first = static_cast<double>(fields.bytes.front()->startTime);
    timing.responseSpaceNs = first - pidEnd;
    for (size_t i = 1; i < fields.bytes.size(); ++i) {
      timing.interByteNs.push_back(static_cast<double>(fields.bytes[i]->startTime) -
                                   byteEnd(fields.bytes[i - 1]));
    }
    timing.end = byteEnd(fields.bytes.back());
    timing.responseNs = timing.end - first;
    timing.frameNs = timing.end - start;
  }

  std::optional<LdfFrameFacts> frame;
  if (input.ldf != nullptr && !(fields.flags & PidError)) {
    frame = input.ldf->frameById(fields.id, fields.generation);
  }
  const Layer2Record* record = fields.record;
  if (record != nullptr && frame && record->dataCount > 0) {
    const uint8_t* data = frameData(*record);
    timing.data.assign(data, data + record->dataCount);
  } else if (fields.bytes.size() > 1) {
    for (size_t i = 0; i + 1 < fields.bytes.size(); ++i)
      timing.data.push_back(fields.bytes[i]->value);
  }
  // An identifier the LDF does not know is taken at the length received,
  // its last byte being the checksum.
  const double dataBytes =
      frame ? frame->length
            : static_cast<double>(fields.bytes.empty() ? 0 : fields.bytes.size() - 1);
  timing.nominalFrameNs = (kHeaderNominalBits + kCharacterBits * (dataBytes + 1)) * bit;
  timing.frameTooLong = timing.frameNs && *timing.frameNs > kAllowance * timing.nominalFrameNs;
  if (input.ldf != nullptr) {
    if (auto speed = input.ldf->speedBaud()) {
      timing.baudDeviation = (timing.baud - *speed) / *speed * kPercent;
    }
  }
  return timing;
}

}  // namespace

std::vector<FrameTiming> measureFrames(const AnalysisInput& input) {
  const std::vector<FrameFields> fields =
      input.layer2 ? fieldsFromLayer2(input) : fieldsFromLayer1(input);
  std::vector<FrameTiming> frames;
  frames.reserve(fields.size());
  for (const FrameFields& frame : fields)
    frames.push_back(measure(input, frame));
  return frames;
}

}  // namespace lindec::analysis
