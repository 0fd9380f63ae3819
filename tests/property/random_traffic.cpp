#include "tests/property/random_traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <variant>

#include "lindec/records.h"
#include "synth/script_renderer.h"
#include "synth/waveform_builder.h"

namespace lindec::property {
namespace {

using synth::BaudItem;
using synth::BytesItem;
using synth::ChecksumModel;
using synth::FrameFaults;
using synth::FrameItem;
using synth::GapItem;
using synth::LevelItem;
using synth::RateChange;
using synth::ScriptItem;

constexpr double kNsPerSecond = 1e9;
constexpr double kMinCaseBaud = 1000;
constexpr double kMaxCaseBaud = 20000;
constexpr double kCommonBauds[] = {1000, 2400, 4800, 9600, 10417, 19200, 20000};
constexpr uint32_t kMinSamplesPerBit = 8;
constexpr uint32_t kMaxSamplesPerBit = 200;
constexpr double kMaxFrameDeviationPercent = 2;
constexpr double kMaxResponseDeviation = 0.02;  // of the header's bit time
constexpr uint8_t kMaxClusterId = 0x3B;
constexpr size_t kMinClusterFrames = 4;
constexpr size_t kMaxClusterFrames = 20;
constexpr int kMinItems = 8;
constexpr int kMaxItems = 40;
// Before the first header the plug-in's default <maxSpikeTime> filters spikes.
constexpr double kDefaultSpikeNs = 12800;
// A break is recognised above 11 bit times as the sync field measures them;
// these keep clear of that line by more than sampling can move it.
constexpr double kMinGoodBreakBits = 11.5;
constexpr double kMaxGoodBreakBits = 20;
constexpr double kMinShortBreakBits = 10.1;
constexpr double kMaxShortBreakBits = 10.6;
// Every edge moves to the next sample, and the edges of the rendering are
// rounded to the nanosecond: a few nanoseconds of slack on top of a sample.
constexpr double kSlackNs = 2;
// Diagnostic transport traffic: a share of the cases, and in them a share
// of the items. Its frames are mostly sent whole, so that messages get
// through; segmented messages are mostly short, some long enough for the
// sequence numbers to wrap.
constexpr uint64_t kTransportSalt = 0x7A3C3D5E11ULL;
constexpr double kTransportCases = 1.0 / 3;
constexpr double kTransportItems = 0.25;
constexpr double kTransportFrameFaults = 0.15;
constexpr int kMinMessage = 7;
constexpr int kMaxShortMessage = 60;
constexpr int kMaxMessage = 130;
constexpr uint8_t kMasterRequestId = 0x3C;
constexpr uint8_t kSlaveResponseId = 0x3D;
constexpr size_t kDiagnosticLength = 8;
constexpr uint8_t kPadding = 0xFF;  // unused bytes, as a node fills them
constexpr uint8_t kBroadcastNad = 0x7F;

class Draw {
 public:
  explicit Draw(uint64_t seed) : rng_(seed) {}
  uint64_t below(uint64_t bound) { return rng_() % bound; }
  int between(int low, int high) { return low + static_cast<int>(below(high - low + 1)); }
  double uniform(double low, double high) {
    return low + (high - low) * static_cast<double>(rng_() >> 11) * 0x1p-53;
  }
  bool chance(double p) { return uniform(0, 1) < p; }
  uint8_t byte() { return static_cast<uint8_t>(below(256)); }

 private:
  std::mt19937_64 rng_;
};

// A glitch to place once the script has been rendered without glitches,
// when the times of the fields it aims at are known.
struct GlitchRequest {
  enum class Kind { Flip, StartBitSpike, BreakSpike, GapSpike };
  Kind kind;
  size_t item;
  size_t field;      // Flip, StartBitSpike: field offset within the item
  int window = 0;    // Flip: the bit window inverted, 1 to 8
  double lineBitNs;  // the item's own rate, in which positions are given
  double byteBitNs;  // the rate the aimed-at field was sent at
  double gridBitNs;  // GapSpike: the grid the last character is sampled on
  int64_t widthNs = 0;
};

class CaseBuilder {
 public:
  CaseBuilder(Draw& draw, TrafficCase& out, std::vector<uint8_t> undefinedIds, bool transport)
      : draw_(draw),
        out_(out),
        undefinedIds_(std::move(undefinedIds)),
        transport_(transport),
        ordinaryFrames_(static_cast<size_t>(
            std::count_if(out.cluster.begin(), out.cluster.end(),
                          [](const ClusterFrame& f) { return !f.diagnostic; }))),
        sampleNs_(std::ceil(kNsPerSecond / static_cast<double>(out.samplerateHz))) {}

  void build() {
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

 private:
  template <typename What>
  void add(What what, ItemPlan plan) {
    out_.script.items.push_back({0, std::move(what)});
    out_.plans.push_back(std::move(plan));
  }

  double lineBitNs(double deviationPercent) const {
    return kNsPerSecond / (out_.baud * (1 + deviationPercent / 100));
  }

  // The bit time a grid measured from a header of true bit time `bitNs`
  // can have at least: the sync field's span moves by up to a sample.
  double minGridNs(double bitNs) const { return bitNs - sampleNs_ / 8 - kSlackNs; }

  // How far a response's bit time may stray from its header's before an
  // edge at the end of a character drifts by more than kMaxDrift.
  double maxResponseStrayNs(double headerBitNs) const {
    const double stray =
        (kMaxDrift * minGridNs(headerBitNs) - sampleNs_ - kSlackNs) / synth::kCharacterBits -
        sampleNs_ / 8 - kSlackNs;
    if (stray < 0) throw std::logic_error("sampling too coarse for the drift budget");
    return std::min(stray, kMaxResponseDeviation * headerBitNs);
  }

  // The widest glitch that the spike filter of a grid measured from
  // `gridBitNs` (0: none yet) still drops, however sampling widens it.
  int64_t maxSpikeNs(double gridBitNs) const {
    const double threshold =
        gridBitNs > 0 ? std::floor(minGridNs(gridBitNs) / 32) : kDefaultSpikeNs;
    return static_cast<int64_t>(threshold - sampleNs_ - kSlackNs);
  }

  std::vector<uint8_t> randomBytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
      b = draw_.byte();
    return bytes;
  }

  // Dominant stop bits on some of `sent` characters (kPidByte for the
  // identifier, else response indexes), with room behind each: the sampler
  // skips the rest of a character's dominant phase after a dominant stop
  // bit, so a start bit right behind it would be lost.
  void addStops(FrameFaults& faults, const std::vector<int>& sent, bool hasPid) {
    if (sent.empty() || !draw_.chance(0.08)) return;
    const int count = draw_.between(1, std::min<int>(2, static_cast<int>(sent.size())));
    for (int i = 0; i < count; ++i) {
      const size_t at = draw_.below(sent.size());
      const int index = sent[at];
      if (std::find(faults.dominantStops.begin(), faults.dominantStops.end(), index) !=
          faults.dominantStops.end()) {
        continue;
      }
      faults.dominantStops.push_back(index);
      const bool last = at + 1 == sent.size();
      if (last) {
        faults.gapBits = std::max(faults.gapBits.value_or(0), draw_.uniform(1, 4));
      } else if (hasPid && index == synth::kPidByte) {
        faults.responseSpaceBits = std::max(faults.responseSpaceBits, draw_.uniform(0.5, 3));
      } else {
        faults.interByteBits = std::max(faults.interByteBits, draw_.uniform(0.5, 3));
      }
    }
  }

  // Glitches that invert one recessive data bit of a sent character, so that
  // the decoder receives a well-formed character of another value. Only
  // recessive bits are flipped: any sliver a glitch leaves at a bit's edge is
  // then recessive inside a dominant phase, which the decoder either filters
  // or samples as the level around it. The value at index `kept` is left
  // as sent.
  void addFlips(ItemPlan& plan, const std::vector<uint8_t>& values, size_t firstOffset,
                double lineNs, const std::vector<double>& byteNs, size_t kept = SIZE_MAX) {
    if (values.empty() || !draw_.chance(0.12)) return;
    const int count = draw_.between(1, 2);
    for (int i = 0; i < count; ++i) {
      const size_t at = draw_.below(values.size());
      const int bit = draw_.between(0, synth::kDataBits - 1);
      if (((values[at] >> bit) & 1) == 0 || at == kept) continue;
      const size_t field = firstOffset + at;
      // Two glitches in windows next to each other would overlap and cancel.
      bool clash = false;
      for (const GlitchRequest& r : requests_) {
        if (r.item == out_.script.items.size() && r.kind == GlitchRequest::Kind::Flip &&
            r.field == field && std::abs(r.window - (bit + 1)) < 2) {
          clash = true;
        }
      }
      if (clash) continue;
      plan.flips.push_back({field, static_cast<uint8_t>(1u << bit)});
      requests_.push_back({GlitchRequest::Kind::Flip, out_.script.items.size(), field, bit + 1,
                           lineNs, byteNs[at], 0});
    }
  }

  // Spikes the filter drops: recessive ones inside start bits and the break,
  // dominant ones in the gap after the last character.
  void addSpikes(size_t sentFields, double lineNs, const std::vector<double>& byteNs, double gridNs,
                 double breakGridNs, FrameFaults& faults) {
    if (!draw_.chance(0.15)) return;
    const int count = draw_.between(1, 3);
    for (int i = 0; i < count; ++i) {
      const uint64_t where = draw_.below(3);
      GlitchRequest r{
          GlitchRequest::Kind::StartBitSpike, out_.script.items.size(), 0, 0, lineNs, 0, gridNs};
      int64_t widest = maxSpikeNs(gridNs);
      if (where == 0 && sentFields > 0) {
        const size_t at = draw_.below(sentFields);
        r.field = 2 + at;
        r.byteBitNs = byteNs[at];
      } else if (where == 1) {
        r.kind = GlitchRequest::Kind::BreakSpike;
        widest = maxSpikeNs(breakGridNs);
      } else {
        r.kind = GlitchRequest::Kind::GapSpike;
        r.field = 2 + sentFields - 1;
        faults.gapBits = std::max(faults.gapBits.value_or(0), draw_.uniform(2, 6));
      }
      // Two spikes close together would act as one wider pulse.
      bool taken = widest < 1;
      for (const GlitchRequest& other : requests_) {
        if (other.item == r.item && other.kind == r.kind && other.field == r.field) taken = true;
      }
      if (taken) continue;
      r.widthNs = 1 + static_cast<int64_t>(draw_.below(static_cast<uint64_t>(widest)));
      requests_.push_back(r);
    }
  }

  // A frame or header whose header the decoder recognises: an ordinary one
  // of random content, or the diagnostic frame `id` with the eight bytes
  // `diagnostic`, which draws the frame's faults less often.
  void addFrame(uint8_t id = 0, const std::vector<uint8_t>* diagnostic = nullptr) {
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
        draw_.chance(0.7) ? draw_.uniform(-kMaxFrameDeviationPercent, kMaxFrameDeviationPercent)
                          : 0;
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

  // Bytes sent at the rate of the last header, so the decoder's grid fits
  // them; nothing of the kind is drawn before the first header.
  std::optional<RateChange> lastRate() const {
    if (lastDeviation_ == 0) return std::nullopt;
    return RateChange{RateChange::Kind::Percent, lastDeviation_};
  }

  // A frame the decoder does not take for a header: a break too short, or a
  // sync field of another character. Every pulse of it is sampled as a
  // character, the break as 0x00 with a dominant stop bit.
  void addBrokenHeader() {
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

  void addBytes() {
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
  void addPulse() {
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
    add(LevelItem{synth::kRecessive, synth::kCharacterBits + 1 - bits + draw_.uniform(0.5, 4), std::nullopt}, {});
    if (rateChanges) add(BaudItem{out_.baud}, {});
  }

  static bool configurationService(uint8_t b) {
    return (b >= 0xB0 && b <= 0xB7) || (b >= 0xF0 && b <= 0xF7);
  }

  // A service identifier, or any byte that lands in byte 2 of a diagnostic
  // frame: whatever its PCI type, a frame whose byte 2 names a node-
  // configuration service is taken as one. Those are moved next door, to
  // the edges of the ranges.
  uint8_t serviceByte() {
    const uint8_t b = draw_.byte();
    return configurationService(b) ? b ^ 0x08 : b;
  }

  // A NAD of the cluster's nodes or one that no node holds, up to 0x7E
  // (0 among them, the go-to-sleep NAD): the broadcast NAD would address
  // them all.
  uint8_t drawNad() {
    const auto held = [&](uint8_t nad) {
      return std::any_of(out_.nodes.begin(), out_.nodes.end(),
                         [nad](const ClusterNode& n) { return n.nad == nad; });
    };
    if (draw_.chance(0.7)) return out_.nodes[draw_.below(out_.nodes.size())].nad;
    for (;;) {
      const auto nad = static_cast<uint8_t>(draw_.below(kBroadcastNad));
      if (!held(nad)) return nad;
    }
  }

  // A diagnostic frame of NAD, PCI and the given bytes, padded as a node
  // pads it.
  void addDiagnostic(uint8_t id, Transport transport, std::vector<uint8_t> bytes,
                     MessageFault fault = MessageFault::None) {
    bytes.resize(kDiagnosticLength, kPadding);
    if (configurationService(bytes[2])) throw std::logic_error("a configuration service drawn");
    addFrame(id, &bytes);
    out_.plans.back().transport = transport;
    out_.plans.back().messageFault = fault;
  }

  // Something that breaks a message as a faulty frame: a broken header,
  // stray bytes, a pulse, or a diagnostic frame of an unknown PCI type.
  void addFaultBetween(uint8_t id) {
    switch (draw_.below(4)) {
      case 0:
        return addBrokenHeader();
      case 1:
        return addBytes();
      case 2:
        return addPulse();
      default:
        return addUnknownPci(id);
    }
  }

  // The go-to-sleep command, which only the master sends, or a PCI type
  // from 3 on.
  void addUnknownPci(uint8_t id) {
    if (draw_.chance(0.5)) {
      return addDiagnostic(kMasterRequestId, Transport::UnknownPci, {0x00, 0xFF});
    }
    const auto pci = static_cast<uint8_t>(draw_.between(0x30, 0xFF));
    std::vector<uint8_t> bytes = {drawNad(), pci, serviceByte()};
    for (const uint8_t b : randomBytes(5))
      bytes.push_back(b);
    addDiagnostic(id, Transport::UnknownPci, std::move(bytes));
  }

  // Diagnostic transport traffic on the master request or the slave
  // response frame.
  void addTransport() {
    const uint8_t id = draw_.chance(0.5) ? kMasterRequestId : kSlaveResponseId;
    const uint64_t what = draw_.below(100);
    if (what < 30) {
      const auto count = static_cast<uint8_t>(draw_.between(1, 6));
      std::vector<uint8_t> bytes = {drawNad(), count, serviceByte()};
      for (const uint8_t b : randomBytes(count - 1))
        bytes.push_back(b);
      addDiagnostic(id, Transport::Single, std::move(bytes));
    } else if (what < 38) {
      const auto pci = static_cast<uint8_t>(0x20 | draw_.below(16));
      std::vector<uint8_t> bytes = {drawNad(), pci, serviceByte()};
      for (const uint8_t b : randomBytes(5))
        bytes.push_back(b);
      addDiagnostic(id, Transport::Lone, std::move(bytes));
    } else if (what < 43) {
      addUnknownPci(id);
    } else {
      addMessage(id);
    }
  }

  // A segmented message: a first frame with the length and the first five
  // bytes, then consecutive frames of six, numbered 1, 2, ... modulo 16.
  // One of its consecutive frames may be numbered wrong, left out, or
  // preceded by another frame; the rest of the message is sent all the same.
  void addMessage(uint8_t id) {
    const uint8_t nad = drawNad();
    const int length = draw_.chance(0.8) ? draw_.between(kMinMessage, kMaxShortMessage)
                                         : draw_.between(kMaxShortMessage + 1, kMaxMessage);
    // The service identifier and the bytes that open a consecutive frame
    // land in byte 2 of a frame.
    std::vector<uint8_t> pdu;
    for (int i = 0; i < length; ++i)
      pdu.push_back(i == 0 || (i >= 5 && (i - 5) % 6 == 0) ? serviceByte() : draw_.byte());
    const int consecutive = (length - 5 + 6 - 1) / 6;
    const MessageFault faults[] = {MessageFault::WrongSequence, MessageFault::Missing,
                                   MessageFault::FrameBetween, MessageFault::FaultBetween};
    const MessageFault fault = draw_.chance(0.5) ? MessageFault::None : faults[draw_.below(4)];
    const int hit = draw_.between(1, consecutive);
    std::vector<uint8_t> first = {nad, static_cast<uint8_t>(0x10 | length >> 8),
                                  static_cast<uint8_t>(length & 0xFF)};
    first.insert(first.end(), pdu.begin(), pdu.begin() + 5);
    addDiagnostic(id, Transport::First, std::move(first), fault);
    for (int k = 1; k <= consecutive; ++k) {
      uint8_t sequence = k & 0x0F;
      if (k == hit) {
        // Without its last part the message is broken by the frame after.
        if (fault == MessageFault::Missing) {
          if (k == consecutive) addFrame();
          continue;
        }
        if (fault == MessageFault::FrameBetween) addFrame();
        if (fault == MessageFault::FaultBetween) addFaultBetween(id);
        if (fault == MessageFault::WrongSequence)
          sequence = (sequence + draw_.between(1, 15)) & 0x0F;
      }
      std::vector<uint8_t> bytes = {nad, static_cast<uint8_t>(0x20 | sequence)};
      const size_t from = 5 + 6 * static_cast<size_t>(k - 1);
      bytes.insert(bytes.end(), pdu.begin() + from,
                   pdu.begin() + std::min<size_t>(from + 6, pdu.size()));
      addDiagnostic(id, Transport::Consecutive, std::move(bytes));
    }
  }

  void placeGlitches() {
    if (requests_.empty()) return;
    synth::RenderOptions options;
    options.baud = out_.baud;
    synth::RenderedScript plain;
    std::string error;
    if (!synth::renderScript(out_.script, options, &plain, &error)) throw std::logic_error(error);
    for (const GlitchRequest& r : requests_) {
      const synth::RenderedItem& item = plain.items[r.item];
      const synth::RenderedField& field = plain.fields[item.firstField + r.field];
      double start = 0;
      int64_t width = r.widthNs;
      switch (r.kind) {
        case GlitchRequest::Kind::Flip: {
          // Exactly the window: with the drift below kMaxDrift the fall stays
          // before the decoder's half bit and the rise after its sample
          // point. A glitch reaching into a dominant neighbour would leave a
          // recessive sliver there, an edge of its own: after a long
          // dominant character (0x00) such edges can form a sync field the
          // line never carried, and the decoder rightly takes a header.
          start = static_cast<double>(field.start) + r.window * r.byteBitNs;
          width = std::llround(r.byteBitNs);
          break;
        }
        case GlitchRequest::Kind::StartBitSpike:
          start = static_cast<double>(field.start) + draw_.uniform(0.3, 0.6) * r.byteBitNs;
          break;
        case GlitchRequest::Kind::BreakSpike:
          start = static_cast<double>(item.start) + draw_.uniform(1, 11) * r.lineBitNs;
          break;
        case GlitchRequest::Kind::GapSpike: {
          // After the sampler has finished the last character, and before
          // whatever follows the gap.
          const double from = static_cast<double>(field.end) + 0.5 * r.gridBitNs;
          const double to = static_cast<double>(item.end) - 0.5 * r.lineBitNs - r.widthNs;
          if (to <= from) continue;
          start = draw_.uniform(from, to);
          break;
        }
      }
      FrameFaults& faults = std::visit(
          [](auto& what) -> FrameFaults& {
            if constexpr (requires { what.faults; }) {
              return what.faults;
            } else {
              throw std::logic_error("a glitch on an item without faults");
            }
          },
          out_.script.items[r.item].what);
      faults.glitches.push_back({(start - static_cast<double>(item.start)) / r.lineBitNs, width});
    }
  }

  Draw& draw_;
  TrafficCase& out_;
  std::vector<uint8_t> undefinedIds_;  // identifiers the cluster leaves undefined
  bool transport_;                     // the case carries diagnostic transport traffic
  size_t ordinaryFrames_;              // the cluster's frames before the diagnostic ones
  double sampleNs_;                    // the longest distance between two samples
  double lastGridNs_ = 0;
  double lastDeviation_ = 0;
  std::vector<GlitchRequest> requests_;
};

std::vector<ClusterFrame> drawCluster(Draw& draw, std::vector<uint8_t>* undefined) {
  std::vector<uint8_t> ids;
  for (int id = 0; id <= kMaxClusterId; ++id)
    ids.push_back(static_cast<uint8_t>(id));
  for (size_t i = ids.size() - 1; i > 0; --i)
    std::swap(ids[i], ids[draw.below(i + 1)]);
  const size_t count = kMinClusterFrames + draw.below(kMaxClusterFrames - kMinClusterFrames + 1);
  std::vector<ClusterFrame> cluster;
  for (size_t i = 0; i < count; ++i) {
    ClusterFrame frame;
    frame.id = ids[i];
    frame.length = static_cast<uint8_t>(draw.between(1, 8));
    frame.model = draw.chance(0.5) ? ChecksumModel::Classic : ChecksumModel::Enhanced;
    char name[8];
    std::snprintf(name, sizeof name, "F%02X", frame.id);
    frame.name = name;
    cluster.push_back(frame);
  }
  // The diagnostic and reserved identifiers stay out: the file gives the
  // first two a meaning of their own.
  undefined->assign(ids.begin() + static_cast<std::ptrdiff_t>(count), ids.end());
  return cluster;
}

}  // namespace

std::string clusterLdf(const std::vector<ClusterFrame>& cluster,
                       const std::vector<ClusterNode>& nodes) {
  std::string signals;
  std::string frames;
  std::string names;
  std::string diagnosticSignals;
  std::string diagnosticFrames;
  for (const ClusterFrame& f : cluster) {
    if (f.diagnostic) {
      const std::string prefix = f.id == kMasterRequestId ? "MasterReqB" : "SlaveRespB";
      diagnosticFrames += "  " + f.name + ": " + std::to_string(f.id) + " {";
      for (size_t j = 0; j < kDiagnosticLength; ++j) {
        const std::string signal = prefix + std::to_string(j);
        diagnosticSignals += "  " + signal + ": 8, 0;\n";
        diagnosticFrames += " " + signal + ", " + std::to_string(8 * j) + ";";
      }
      diagnosticFrames += " }\n";
      continue;
    }
    // The LIN 1.3 slave subscribing makes the link pass choose classic.
    const char* subscriber = f.model == ChecksumModel::Classic ? "Legacy" : "Modern";
    frames +=
        "  " + f.name + ": " + std::to_string(f.id) + ", Body, " + std::to_string(f.length) + " {";
    for (int j = 0; j < f.length; ++j) {
      const std::string signal = f.name + "_" + std::to_string(j);
      signals += "  " + signal + ": 8, 0, Body, " + subscriber + ";\n";
      frames += " " + signal + ", " + std::to_string(8 * j) + ";";
      names += (names.empty() ? "" : ", ") + signal;
    }
    frames += " }\n";
  }
  if (!diagnosticFrames.empty()) {
    signals += "}\nDiagnostic_signals {\n" + diagnosticSignals;
    frames += "}\nDiagnostic_frames {\n" + diagnosticFrames;
  }
  std::string attributes;
  for (const ClusterNode& node : nodes) {
    attributes += "  " + node.name + " { LIN_protocol = \"" + node.protocol + "\";";
    if (node.nad != 0) attributes += " configured_NAD = " + std::to_string(node.nad) + ";";
    attributes += " }\n";
  }
  return "LIN_description_file;\n"
         "LIN_protocol_version = \"2.1\";\n"
         "LIN_language_version = \"2.1\";\n"
         "LIN_speed = 19.2 kbps;\n"
         "Nodes {\n  Master: Body, 10 ms, 0.1 ms;\n  Slaves: Modern, Legacy;\n}\n"
         "Signals {\n" +
         signals + "}\nFrames {\n" + frames +
         "}\n"
         "Node_attributes {\n" +
         attributes +
         "}\n"
         "Signal_encoding_types {\n  Raw { physical_value, 0, 255, 1, 0, \"raw\"; }\n}\n"
         "Signal_representation {\n  Raw: " +
         names + ";\n}\n";
}

std::string scriptText(const TrafficCase& traffic) {
  const auto number = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return std::string(text);
  };
  const auto rate = [&](const RateChange& change) {
    if (change.kind == RateChange::Kind::Absolute) return number(change.value);
    return (change.value >= 0 ? "+" : "") + number(change.value) + "%";
  };
  const auto bytes = [](const std::vector<uint8_t>& data) {
    std::string out;
    for (const uint8_t b : data) {
      char text[4];
      std::snprintf(text, sizeof text, " %02X", b);
      out += text;
    }
    return out;
  };
  const auto faultWords = [&](const FrameFaults& f) {
    const FrameFaults plain;
    std::string out;
    if (f.pidFlip != 0) {
      out += f.pidFlip == synth::kParity0Mask   ? " parity=p0"
             : f.pidFlip == synth::kParity1Mask ? " parity=p1"
                                                : " parity=bad";
    }
    if (f.sync) out += " sync=" + std::to_string(*f.sync);
    if (f.checksum) out += " checksum=" + std::to_string(*f.checksum);
    if (f.truncate) out += " truncate=" + std::to_string(*f.truncate);
    if (f.noChecksum) out += " nochecksum";
    for (const int stop : f.dominantStops)
      out +=
          " stop=dominant@" + (stop == synth::kPidByte ? std::string("pid") : std::to_string(stop));
    if (f.breakBits != plain.breakBits) out += " break=" + number(f.breakBits);
    if (f.delimiterBits != plain.delimiterBits) out += " delimiter=" + number(f.delimiterBits);
    if (f.responseSpaceBits != 0) out += " space=" + number(f.responseSpaceBits);
    if (f.interByteBits != 0) out += " interbyte=" + number(f.interByteBits);
    if (f.gapBits) out += " gap=" + number(*f.gapBits);
    if (f.baud) out += " baud=" + rate(*f.baud);
    if (f.responseBaud) out += " responsebaud=" + rate(*f.responseBaud);
    for (const synth::GlitchSpec& g : f.glitches)
      out += " glitch=" + number(g.positionBits) + ":" + std::to_string(g.widthNs);
    return out;
  };
  char command[128];
  std::snprintf(command, sizeof command,
                "# lindec synth SCRIPT -o CAPTURE.sr --baud %.0f --samplerate %llu\n", traffic.baud,
                static_cast<unsigned long long>(traffic.samplerateHz));
  std::string out = command;
  for (const ScriptItem& item : traffic.script.items) {
    if (const auto* baud = std::get_if<BaudItem>(&item.what)) {
      out += "baud " + number(baud->baud);
    } else if (const auto* gap = std::get_if<GapItem>(&item.what)) {
      out += "gap " + number(gap->bits);
    } else if (const auto* level = std::get_if<LevelItem>(&item.what)) {
      out += (level->level == synth::kDominant ? "dominant " : "idle ") + number(level->bits);
    } else if (const auto* frame = std::get_if<FrameItem>(&item.what)) {
      out += (frame->hasResponse ? "frame " : "header ") + std::to_string(frame->id);
      if (frame->hasResponse) {
        out += bytes(frame->data);
        out += frame->model == ChecksumModel::Classic ? " classic" : " enhanced";
      }
      out += faultWords(frame->faults);
    } else if (const auto* line = std::get_if<BytesItem>(&item.what)) {
      out += "bytes" + bytes(line->data) + faultWords(line->faults);
    }
    out += "\n";
  }
  return out;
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
