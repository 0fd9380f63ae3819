// Per-frame timing: the layer-2 records with a header, matched with their
// layer-1 fields and measured against the sync field's bit time.
#include <algorithm>

#include "analysis/bus_analysis.h"
#include "analysis/frame_meter.h"
#include "lin/character.h"
#include "lin/frame_ids.h"

namespace lindec::analysis {

namespace {

constexpr double kNsPerSecond = 1e9;
constexpr double kPercent = 100;
using lin::kCharacterBits;
// Nominal header: break, delimiter, sync and identifier fields.
constexpr double kHeaderNominalBits = 34;
// Headers and frames may take 40 % more than nominal.
constexpr double kAllowance = 1.4;
// Grouping from layer 1 alone: a response carries at most eight data bytes
// and a checksum.
constexpr size_t kMaxResponseBytes = lin::kMaxDataBytes + 1;
// Bytes that start this long after the break are no part of its frame,
// whatever layer 2 made of them (it knows no time-outs): twice the longest
// frame allowed, so over-long frames are still measured, but a wake-up
// pulse read as a byte after an unanswered header is not taken for its
// response.
constexpr double kFrameWindowBits =
    2 * kAllowance * (kHeaderNominalBits + kCharacterBits * kMaxResponseBytes);

// Layer-1 records from `from` on that belong to a header starting with the
// break at `from`: sync, identifier, then data bytes ending by `limit` and
// before the next break.
bool collectFields(std::span<const Layer1Record> layer1, size_t from, int64_t limit,
                   size_t maxBytes, FrameFields* fields) {
  const Layer1Record& breakField = layer1[from];
  fields->breakStart = breakField.startTime;
  fields->breakEnd = breakField.endTime;
  size_t at = from + 1;
  while (at < layer1.size() && layer1[at].kind != KindSync && layer1[at].kind != KindBreak)
    ++at;
  if (at >= layer1.size() || layer1[at].kind != KindSync) return false;
  fields->syncStart = layer1[at++].startTime;
  while (at < layer1.size() && layer1[at].kind != KindData && layer1[at].kind != KindBreak)
    ++at;
  if (at >= layer1.size() || layer1[at].kind != KindData) return false;
  const Layer1Record& pid = layer1[at++];
  fields->pidStart = pid.startTime;
  fields->pidEnd = pid.endTime;
  fields->pidValue = pid.value;
  fields->pidFlags = pid.flags;
  // The identifier byte spans ten of the decoder's bit times.
  const double window =
      static_cast<double>(pid.endTime - pid.startTime) / kCharacterBits * kFrameWindowBits;
  for (; at < layer1.size() && layer1[at].kind != KindBreak; ++at) {
    if (layer1[at].kind != KindData) continue;
    if (layer1[at].endTime > limit || fields->byteStarts.size() >= maxBytes ||
        static_cast<double>(layer1[at].startTime - breakField.startTime) > window) {
      break;
    }
    fields->byteStarts.push_back(layer1[at].startTime);
    fields->byteValues.push_back(layer1[at].value);
    fields->bytesFlags |= layer1[at].flags;
  }
  return true;
}

// The window's layer-1 records matched with its layer-2 records.
void fieldsFromLayer2(const AnalysisWindow& window, std::vector<FrameFields>* frames) {
  const auto& layer1 = window.layer1;
  const auto& layer2 = *window.layer2;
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
    fields.index = window.firstLayer2Index + static_cast<int64_t>(i);
    fields.id = record.id & lin::kFrameIdMask;
    fields.flags = record.flags;
    fields.faults = faults::faultsOf(record);
    fields.generation = record.configGeneration;
    fields.hasRecord = true;
    const uint8_t* data = frameData(record);
    fields.recordData.assign(data, data + record.dataCount);
    if (collectFields(layer1, cursor, limit, SIZE_MAX, &fields))
      frames->push_back(std::move(fields));
  }
}

void fieldsFromLayer1(const AnalysisWindow& window, std::vector<FrameFields>* frames) {
  const auto& layer1 = window.layer1;
  for (size_t i = 0; i < layer1.size(); ++i) {
    if (layer1[i].kind != KindBreak) continue;
    FrameFields fields;
    if (!collectFields(layer1, i, INT64_MAX, kMaxResponseBytes, &fields)) continue;
    fields.id = fields.pidValue & lin::kFrameIdMask;
    if (!lin::isValidPid(fields.pidValue)) fields.flags |= PidError;
    if (fields.bytesFlags != 0 || fields.pidFlags != 0) fields.flags |= PhysicalBitError;
    fields.faults = faults::faultsOf(fields.flags, fields.id, 0);
    frames->push_back(std::move(fields));
  }
}

// The bit time from the sync field's falling edges; the identifier byte's
// length when the transitions do not show them.
double syncBitTime(const lin::SyncEdges& edges, const FrameFields& fields) {
  if (const double bit = edges.bitTimeNs(); bit > 0) return bit;
  return static_cast<double>(fields.pidEnd - fields.pidStart) / kCharacterBits;
}

MeasuredFrame measure(const LdfView* ldf, const FrameFields& fields, const lin::SyncEdges& edges) {
  MeasuredFrame measured;
  measured.generation = fields.generation;
  measured.recordWithoutData = fields.hasRecord && fields.recordData.empty();
  FrameTiming& timing = measured.timing;
  timing.index = fields.index;
  timing.id = fields.id;
  timing.flags = fields.flags;
  timing.faults = fields.faults;
  timing.start = fields.breakStart;
  const double bit = syncBitTime(edges, fields);
  const double start = static_cast<double>(timing.start);
  auto byteEnd = [&](int64_t byteStart) {
    return static_cast<double>(byteStart) + kCharacterBits * bit;
  };
  const std::vector<int64_t>& bytes = fields.byteStarts;
  timing.bitNs = bit;
  timing.baud = kNsPerSecond / bit;
  timing.breakBits = static_cast<double>(fields.breakEnd - timing.start) / bit;
  timing.delimiterBits = static_cast<double>(fields.syncStart - fields.breakEnd) / bit;
  const double pidEnd = byteEnd(fields.pidStart);
  timing.headerNs = pidEnd - start;
  timing.headerTooLong = timing.headerNs > kAllowance * kHeaderNominalBits * bit;
  timing.responseBytes = bytes.size();
  timing.end = pidEnd;
  if (!bytes.empty()) {
    timing.lastByte = fields.byteValues.back();
    const double first = static_cast<double>(bytes.front());
    timing.responseSpaceNs = first - pidEnd;
    for (size_t i = 1; i < bytes.size(); ++i)
      timing.interByteNs.push_back(static_cast<double>(bytes[i]) - byteEnd(bytes[i - 1]));
    timing.end = byteEnd(bytes.back());
    timing.responseNs = timing.end - first;
    timing.frameNs = timing.end - start;
  }

  std::optional<LdfFrameFacts> frame;
  if (ldf != nullptr && !(fields.flags & PidError)) {
    frame = ldf->frameById(fields.id, fields.generation);
  }
  if (fields.hasRecord && frame && !fields.recordData.empty()) {
    timing.data = fields.recordData;
  } else if (bytes.size() > 1) {
    timing.data.assign(fields.byteValues.begin(), fields.byteValues.end() - 1);
  }
  // An identifier the LDF does not know is taken at the length received,
  // its last byte being the checksum.
  const double dataBytes =
      frame ? frame->length : static_cast<double>(bytes.empty() ? 0 : bytes.size() - 1);
  timing.nominalFrameNs = (kHeaderNominalBits + kCharacterBits * (dataBytes + 1)) * bit;
  timing.frameTooLong = timing.frameNs && *timing.frameNs > kAllowance * timing.nominalFrameNs;
  if (ldf != nullptr) {
    if (auto speed = ldf->speedBaud()) {
      timing.baudDeviation = (timing.baud - *speed) / *speed * kPercent;
    }
  }
  return measured;
}

}  // namespace

void FrameMeter::add(const AnalysisWindow& window, std::vector<MeasuredFrame>* out) {
  for (Waiting& frame : waiting_) {
    if (!frame.edges.complete()) frame.edges.scan(window.transitions);
  }
  std::vector<FrameFields> fields;
  if (layer2_) {
    AnalysisWindow records = window;
    if (!records.layer2) records.layer2.emplace();
    fieldsFromLayer2(records, &fields);
  } else {
    fieldsFromLayer1(window, &fields);
  }
  for (FrameFields& frame : fields) {
    const auto edges = lin::SyncEdges::from(window.transitions, frame.syncStart);
    waiting_.push_back({std::move(frame), edges});
  }
  emitComplete(out);
}

void FrameMeter::emitComplete(std::vector<MeasuredFrame>* out) {
  while (!waiting_.empty() && waiting_.front().edges.complete()) {
    out->push_back(measure(ldf_, waiting_.front().fields, waiting_.front().edges));
    waiting_.pop_front();
  }
}

void FrameMeter::finish(std::vector<MeasuredFrame>* out) {
  for (const Waiting& frame : waiting_)
    out->push_back(measure(ldf_, frame.fields, frame.edges));
  waiting_.clear();
}

std::vector<FrameTiming> measureWindowFrames(const AnalysisWindow& window, const LdfView* ldf,
                                             std::span<const host::Transition> following) {
  FrameMeter meter(ldf, window.layer2.has_value());
  std::vector<MeasuredFrame> measured;
  meter.add(window, &measured);
  if (meter.waiting()) {
    AnalysisWindow rest;
    rest.transitions = following;
    if (window.layer2) rest.layer2.emplace();
    meter.add(rest, &measured);
  }
  meter.finish(&measured);
  std::vector<FrameTiming> frames;
  frames.reserve(measured.size());
  for (MeasuredFrame& frame : measured)
    frames.push_back(std::move(frame.timing));
  return frames;
}

std::vector<FrameTiming> measureFrames(const AnalysisInput& input) {
  return measureWindowFrames({input.transitions, input.layer1, input.layer2, 0}, input.ldf);
}

}  // namespace lindec::analysis
