// A random case: its rate and sampling, its cluster, and a script of
// frames, broken headers, stray bytes and pulses, each with its plan.
#include "tests/property/case_builder.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "lindec/records.h"
#include "synth/script_renderer.h"
#include "synth/waveform_builder.h"

namespace lindec::property {

void CaseBuilder::build() {
  add(BaudItem{out_.baud}, {});
  if (draw_.chance(0.5)) add(GapItem{draw_.uniform(0, 6)}, {});
  if (draw_.chance(0.2)) addPulse();  // discarded: no header yet
  addFrame();
  const int items = draw_.between(kMinItems, kMaxItems);
  for (int i = 1; i < items; ++i) {
    if (transport_ && draw_.chance(kTransportItems)) {
      addTransport();
      continue;
    }
    const uint64_t what = draw_.below(100);
    if (what < 70) {
      addFrame();
    } else if (what < 77) {
      addBrokenHeader();
    } else if (what < 85) {
      addBytes();
    } else if (what < 92) {
      addPulse();
    } else {
      add(LevelItem{synth::kRecessive, draw_.uniform(1, 40), std::nullopt}, {});
    }
  }
  // Room for the last character to complete and the last glitch to end.
  add(LevelItem{synth::kRecessive, 4, std::nullopt}, {});
  placeGlitches();
}

std::vector<uint8_t> CaseBuilder::randomBytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes)
    b = draw_.byte();
  return bytes;
}

// A frame or header whose header the decoder recognises: an ordinary one
// of random content, or the diagnostic frame `id` with the eight bytes
// `diagnostic`, which draws the frame's faults less often.
void CaseBuilder::addFrame(uint8_t id, const std::vector<uint8_t>* diagnostic) {
  FrameItem frame;
  FrameFaults& faults = frame.faults;
  const bool faulty = diagnostic == nullptr || draw_.chance(kTransportFrameFaults);
  const auto fault = [&](double chance) { return faulty && draw_.chance(chance); };
  // A diagnostic frame sends at least its NAD, PCI and byte 2: the bytes
  // that follow a shorter one fill it up, and its byte 2 would be
  // anything, a node-configuration service among them.
  const int ownBytes = diagnostic != nullptr ? 3 : 0;
  uint8_t length;
  if (diagnostic != nullptr) {
    frame.id = id;
    length = kDiagnosticLength;
    frame.model = ChecksumModel::Classic;
  } else if (draw_.chance(0.8) || undefinedIds_.empty()) {
    const ClusterFrame& f = out_.cluster[draw_.below(ordinaryFrames_)];
    frame.id = f.id;
    length = f.length;
    frame.model = f.model;
  } else {
    frame.id = undefinedIds_[draw_.below(undefinedIds_.size())];
    length = static_cast<uint8_t>(draw_.between(1, 8));
    frame.model = synth::defaultChecksumModel(frame.id);
  }
  // A response of another length than the LDF's: the decoder takes the
  // checksum where the file puts it.
  if (fault(0.12)) length = static_cast<uint8_t>(draw_.between(std::max(1, ownBytes), 8));
  frame.data = diagnostic != nullptr
                   ? std::vector<uint8_t>(diagnostic->begin(), diagnostic->begin() + length)
                   : randomBytes(length);
  if (fault(0.08)) {
    frame.model =
        frame.model == ChecksumModel::Classic ? ChecksumModel::Enhanced : ChecksumModel::Classic;
  }

  const double deviation =
      draw_.chance(0.7) ? draw_.uniform(-kMaxFrameDeviationPercent, kMaxFrameDeviationPercent) : 0;
  if (deviation != 0) faults.baud = RateChange{RateChange::Kind::Percent, deviation};
  const double lineNs = lineBitNs(deviation);
  double responseNs = lineNs;
  if (draw_.chance(0.4)) {
    const double stray = maxResponseStrayNs(lineNs);
    responseNs = lineNs + draw_.uniform(-stray, stray);
    faults.responseBaud = RateChange{RateChange::Kind::Absolute, kNsPerSecond / responseNs};
  }
  if (draw_.chance(0.3)) faults.breakBits = draw_.uniform(kMinGoodBreakBits, kMaxGoodBreakBits);
  if (draw_.chance(0.3)) faults.delimiterBits = draw_.uniform(1, 5);
  if (draw_.chance(0.3)) faults.responseSpaceBits = draw_.uniform(0, 4);
  if (draw_.chance(0.3)) faults.interByteBits = draw_.uniform(0, 3);
  if (draw_.chance(0.5)) faults.gapBits = draw_.uniform(0, 8);
  if (fault(0.06)) {
    const uint8_t flips[] = {synth::kParity0Mask, synth::kParity1Mask,
                             synth::kParity0Mask | synth::kParity1Mask};
    faults.pidFlip = flips[draw_.below(3)];
  }

  size_t sent = frame.data.size() + 1;
  if (ownBytes == 0 && fault(0.05)) {
    frame.hasResponse = false;
    frame.data.clear();
    faults.responseBaud.reset();
    faults.responseSpaceBits = 0;
    faults.interByteBits = 0;
    responseNs = lineNs;
    sent = 0;
  } else if (fault(0.08)) {
    const uint8_t pid = synth::protectedId(frame.id) ^ faults.pidFlip;
    const uint8_t right = synth::linChecksum(frame.model, pid, frame.data);
    faults.checksum = static_cast<uint8_t>(right + 1 + draw_.below(255));
  } else if (fault(0.05)) {
    faults.noChecksum = true;
    sent = frame.data.size();
  } else if (fault(0.06)) {
    faults.truncate = ownBytes + draw_.below(frame.data.size() + 1 - ownBytes);
    sent = *faults.truncate;
  }

  std::vector<int> stops = {synth::kPidByte};
  std::vector<uint8_t> values = {
      static_cast<uint8_t>(synth::protectedId(frame.id) ^ faults.pidFlip)};
  std::vector<double> byteNs = {lineNs};
  for (size_t i = 0; i < sent; ++i) {
    stops.push_back(static_cast<int>(i));
    values.push_back(i < frame.data.size() ? frame.data[i]
                                           : faults.checksum.value_or(synth::linChecksum(
                                                 frame.model, values[0], frame.data)));
    byteNs.push_back(responseNs);
  }
  if (faulty) addStops(faults, stops, sent > 0);

  ItemPlan plan;
  plan.seen = Seen::Header;
  plan.gridBitNs = lineNs;
  // A diagnostic frame with a checksum error is still classified: its
  // byte 2 keeps its value, which a cleared bit could otherwise turn
  // into a node-configuration service that the decoder acts on.
  if (faulty) addFlips(plan, values, 2, lineNs, byteNs, diagnostic != nullptr ? 3 : SIZE_MAX);
  addSpikes(values.size(), lineNs, byteNs, lineNs, lastGridNs_, faults);
  lastGridNs_ = lineNs;
  lastDeviation_ = deviation;
  add(std::move(frame), std::move(plan));
}

// A frame the decoder does not take for a header: a break too short, or a
// sync field of another character. Every pulse of it is sampled as a
// character, the break as 0x00 with a dominant stop bit.
void CaseBuilder::addBrokenHeader() {
  if (lastGridNs_ == 0) return addFrame();
  FrameItem frame;
  FrameFaults& faults = frame.faults;
  frame.id = static_cast<uint8_t>(draw_.below(synth::kMaxFrameId + 1));
  frame.data = randomBytes(draw_.between(1, 8));
  frame.model = synth::defaultChecksumModel(frame.id);
  faults.baud = lastRate();
  if (draw_.chance(0.5)) {
    faults.breakBits = draw_.uniform(kMinShortBreakBits, kMaxShortBreakBits);
  } else {
    faults.sync = static_cast<uint8_t>(synth::kSyncValue + 1 + draw_.below(255));
  }
  faults.delimiterBits = draw_.uniform(1, 3);
  if (draw_.chance(0.3)) faults.interByteBits = draw_.uniform(0, 3);

  std::vector<int> stops;
  std::vector<uint8_t> values = {synth::protectedId(frame.id)};
  for (size_t i = 0; i <= frame.data.size(); ++i) {
    stops.push_back(static_cast<int>(i));
    values.push_back(i < frame.data.size()
                         ? frame.data[i]
                         : synth::linChecksum(frame.model, values[0], frame.data));
  }
  addStops(faults, stops, false);
  ItemPlan plan;
  plan.seen = Seen::Bytes;
  plan.gridBitNs = lastGridNs_;
  plan.breakAsByte = true;
  const std::vector<double> byteNs(values.size(), lastGridNs_);
  addFlips(plan, values, 2, lastGridNs_, byteNs);
  add(std::move(frame), std::move(plan));
}

void CaseBuilder::addBytes() {
  if (lastGridNs_ == 0) return addFrame();
  BytesItem bytes;
  bytes.data = randomBytes(draw_.between(1, 10));
  bytes.faults.baud = lastRate();
  if (draw_.chance(0.4)) bytes.faults.interByteBits = draw_.uniform(0, 4);
  std::vector<int> stops;
  for (size_t i = 0; i < bytes.data.size(); ++i)
    stops.push_back(static_cast<int>(i));
  addStops(bytes.faults, stops, false);
  ItemPlan plan;
  plan.seen = Seen::Bytes;
  plan.gridBitNs = lastGridNs_;
  const std::vector<double> byteNs(bytes.data.size(), lastGridNs_);
  addFlips(plan, bytes.data, 0, lastGridNs_, byteNs);
  add(std::move(bytes), std::move(plan));
}

// A dominant line of k bits and up to 1/8 more is sampled as a character
// whose first k windows are dominant: from k = 10 on its stop bit is.
void CaseBuilder::addPulse() {
  const bool rateChanges = lastDeviation_ != 0;
  if (rateChanges) add(BaudItem{kNsPerSecond / lastGridNs_}, {});
  ItemPlan plan;
  plan.seen = Seen::Pulse;
  plan.gridBitNs = lastGridNs_;
  double bits;
  const int windows = draw_.between(1, 11);
  if (windows <= synth::kCharacterBits) {
    bits = windows + draw_.uniform(0, 0.125);
  } else {
    bits = draw_.uniform(kMinShortBreakBits, kMaxShortBreakBits);
  }
  if (windows < synth::kCharacterBits) {
    plan.pulseValue = static_cast<uint8_t>(0xFF << (windows - 1));
  } else {
    plan.pulseFlags = StopBitError;
  }
  add(LevelItem{synth::kDominant, bits, std::nullopt}, std::move(plan));
  add(LevelItem{synth::kRecessive, synth::kCharacterBits + 1 - bits + draw_.uniform(0.5, 4),
                std::nullopt},
      {});
  if (rateChanges) add(BaudItem{out_.baud}, {});
}

std::string scriptText(const TrafficCase& traffic) {
  char command[128];
  std::snprintf(command, sizeof command,
                "# lindec synth SCRIPT -o CAPTURE.sr --baud %.0f --samplerate %llu\n", traffic.baud,
                static_cast<unsigned long long>(traffic.samplerateHz));
  return command + synth::writeFrameScript(traffic.script);
}

TrafficCase drawTrafficCase(uint64_t seed) {
  Draw draw(seed);
  TrafficCase out;
  out.seed = seed;
  out.baud = draw.chance(0.5) ? kCommonBauds[draw.below(std::size(kCommonBauds))]
                              : std::round(draw.uniform(kMinCaseBaud, kMaxCaseBaud));
  // Spread evenly over the logarithm: coarse sampling gets its share.
  out.samplesPerBit = static_cast<uint32_t>(
      std::lround(kMinSamplesPerBit *
                  std::pow(double{kMaxSamplesPerBit} / kMinSamplesPerBit, draw.uniform(0, 1))));
  out.samplerateHz = static_cast<uint64_t>(std::llround(out.baud * out.samplesPerBit));
  std::vector<uint8_t> undefined;
  out.cluster = drawCluster(draw, &undefined);
  out.nodes = {{"Modern", "2.1", 0}, {"Legacy", "1.3", 0}};
  // Drawn apart, so that the cases without stay as they were.
  const bool transport = Draw(seed ^ kTransportSalt).chance(kTransportCases);
  if (transport) {
    // Up to 0x7D: 0x7E and 0x7F are the functional and broadcast NADs.
    out.nodes[0].nad = static_cast<uint8_t>(draw.between(1, kBroadcastNad - 2));
    do {
      out.nodes[1].nad = static_cast<uint8_t>(draw.between(1, kBroadcastNad - 2));
    } while (out.nodes[1].nad == out.nodes[0].nad);
    out.cluster.push_back(
        {kMasterRequestId, kDiagnosticLength, ChecksumModel::Classic, "MasterReq", true});
    out.cluster.push_back(
        {kSlaveResponseId, kDiagnosticLength, ChecksumModel::Classic, "SlaveResp", true});
  }
  out.ldf = clusterLdf(out.cluster, out.nodes);
  CaseBuilder(draw, out, std::move(undefined), transport).build();
  return out;
}

}  // namespace lindec::property
