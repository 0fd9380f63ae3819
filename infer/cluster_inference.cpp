/*
 * Walks the layer-1 records once, keeping one tally per identifier, and then condenses each tally
 * into an inferred frame. inferCluster finds the headers and collects the bytes behind them,
 * countResponse adds each undamaged answer to its identifier's tally, and settle picks length and
 * checksum model once the walk is over and the votes are complete. The same walk gathers a bit
 * time per measurable sync field for the bus speed. All state is local to the call.
 */
#include "infer/cluster_inference.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include "lin/frame_ids.h"
#include "lin/sync_field.h"

namespace lindec::infer {

namespace {

constexpr double kNsPerSecond = 1e9;

struct Tally {
  uint32_t headers = 0;
  uint32_t responses = 0;
  // By data-byte count (index 1 to 8).
  std::array<uint32_t, kMaxDataBytes + 1> votes{};
  // Kept per length, so that sums fitting at one length have no say in the model chosen for
  // another.
  std::array<uint32_t, kMaxDataBytes + 1> enhancedFits{};
  std::array<uint32_t, kMaxDataBytes + 1> classicFits{};
};

// Counts one response of `bytes` (data bytes and checksum) to `pid`.
void countResponse(Tally* tally, uint8_t pid, const std::vector<uint8_t>& bytes) {
  // A single byte cannot be both data and checksum, and ten or more exceed the longest frame. Such
  // a response leaves the tally untouched, though its header is already counted.
  if (bytes.size() < 2 || bytes.size() > kMaxDataBytes + 1u) return;
  const size_t length = bytes.size() - 1;
  const std::span<const uint8_t> data(bytes.data(), length);
  ++tally->responses;
  ++tally->votes[length];
  if (lin::linChecksum(lin::ChecksumModel::Enhanced, pid, data) == bytes.back()) {
    ++tally->enhancedFits[length];
  }
  if (lin::linChecksum(lin::ChecksumModel::Classic, pid, data) == bytes.back()) {
    ++tally->classicFits[length];
  }
}

InferredFrame settle(uint8_t id, const Tally& tally) {
  InferredFrame frame;
  frame.id = id;
  frame.headers = tally.headers;
  frame.responses = tally.responses;
  frame.answered = tally.responses > 0;
  if (lin::isDiagnosticId(id)) {
    // Diagnostic frames are eight bytes with the classic checksum by definition.
    frame.length = kMaxDataBytes;
    frame.lengthVotes = tally.votes[kMaxDataBytes];
    frame.model = lin::ChecksumModel::Classic;
    frame.modelKnown = true;
    return frame;
  }
  if (!frame.answered) {
    frame.length = defaultLength(id);
    return frame;
  }
  // With three votes each for lengths 2 and 4, >= moves the choice on to 4. votes[0] stays 0, so
  // an answered frame ends on a length that has votes.
  for (uint8_t length = 1; length <= kMaxDataBytes; ++length) {
    if (tally.votes[length] >= tally.votes[frame.length]) frame.length = length;
  }
  frame.lengthVotes = tally.votes[frame.length];
  const uint32_t enhanced = tally.enhancedFits[frame.length];
  const uint32_t classic = tally.classicFits[frame.length];
  frame.modelKnown = enhanced > 0 || classic > 0;
  // The enhanced model wins ties: a response both sums fit is a LIN 2 one.
  frame.model = classic > enhanced ? lin::ChecksumModel::Classic : lin::ChecksumModel::Enhanced;
  return frame;
}

}  // namespace

std::string unknownUnansweredIds(const InferredCluster& cluster) {
  std::string ids;
  for (const InferredFrame& frame : cluster.frames) {
    if (frame.answered || lin::isDiagnosticId(frame.id)) continue;
    char id[8];
    std::snprintf(id, sizeof id, "0x%02X", frame.id);
    ids += (ids.empty() ? "" : ", ") + std::string(id);
  }
  return ids;
}

uint8_t defaultLength(uint8_t id) {
  static constexpr uint8_t kLengths[] = {2, 2, 4, 8};
  // Bits 4 and 5 pick the entry: 0x25 gives index 2, so 4 bytes.
  return kLengths[(id >> 4) & 3];
}

InferredCluster inferCluster(std::span<const Layer1Record> records,
                             std::span<const host::Transition> transitions) {
  InferredCluster cluster;
  std::map<uint8_t, Tally> tallies;
  std::vector<double> bitTimes;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 2 < records.size(); ++i) {
    const Layer1Record& pid = records[i + 2];
    if (records[i].kind != KindBreak || records[i + 1].kind != KindSync || pid.kind != KindData ||
        pid.flags != 0 || !lin::isValidPid(pid.value)) {
      continue;
    }
    ++cluster.headers;
    const auto sync = lin::SyncEdges::from(transitions, records[i + 1].startTime);
    // Only positive times are kept, which also keeps the division for the speed below away from
    // zero.
    if (double bit = sync.bitTimeNs(); bit > 0) {
      bitTimes.push_back(bit);
    }
    const uint8_t id = pid.value & lin::kFrameIdMask;
    Tally& tally = tallies[id];
    ++tally.headers;
    bytes.clear();
    size_t j = i + 3;
    bool damaged = false;
    for (; j < records.size() && records[j].kind == KindData; ++j) {
      if (records[j].flags != 0) {
        // A dominant stop bit right before a break (or the end) is where
        // that break began; anywhere else the response is damaged.
        const bool breakBegins = records[j].flags == StopBitError && records[j].value == 0 &&
                                 (j + 1 == records.size() || records[j + 1].kind == KindBreak);
        damaged = !breakBegins;
        break;
      }
      bytes.push_back(records[j].value);
    }
    // A damaged response still leaves its header counted, so headers may exceed responses.
    if (!damaged) countResponse(&tally, pid.value, bytes);
    i = j - 1;  // the loop's step lands on the next break
  }
  // The map iterates in ascending key order, which gives the frames their order by identifier.
  for (const auto& [id, tally] : tallies)
    cluster.frames.push_back(settle(id, tally));
  if (!bitTimes.empty()) {
    // The median keeps a few badly timed sync fields from shifting the speed. With four times it
    // is the third smallest; 52083 ns gives about 19200 bit/s.
    std::nth_element(bitTimes.begin(), bitTimes.begin() + bitTimes.size() / 2, bitTimes.end());
    cluster.bitsPerSecond = kNsPerSecond / bitTimes[bitTimes.size() / 2];
    cluster.measuredSyncFields = static_cast<uint32_t>(bitTimes.size());
  }
  return cluster;
}

}  // namespace lindec::infer
