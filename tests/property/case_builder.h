// The builder of one random traffic case, shared by the files that draw
// its parts: random_traffic.cpp (the case, its frames, bytes and pulses),
// transport_traffic.cpp (diagnostic transport messages) and
// fault_placement.cpp (dominant stop bits, glitches and the bounds that
// keep their outcome settled); random_cluster.cpp draws the cluster and
// writes its LDF. Private to the property library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "synth/frame_script.h"
#include "tests/property/random_traffic.h"

namespace lindec::property {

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

  void build();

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
  double maxResponseStrayNs(double headerBitNs) const;

  // The widest glitch that the spike filter of a grid measured from
  // `gridBitNs` (0: none yet) still drops, however sampling widens it.
  int64_t maxSpikeNs(double gridBitNs) const;

  std::vector<uint8_t> randomBytes(size_t count);

  // Dominant stop bits on some of `sent` characters (kPidByte for the
  // identifier, else response indexes), with room behind each: the sampler
  // skips the rest of a character's dominant phase after a dominant stop
  // bit, so a start bit right behind it would be lost.
  void addStops(FrameFaults& faults, const std::vector<int>& sent, bool hasPid);

  // Glitches that invert one recessive data bit of a sent character, so that
  // the decoder receives a well-formed character of another value. Only
  // recessive bits are flipped: any sliver a glitch leaves at a bit's edge is
  // then recessive inside a dominant phase, which the decoder either filters
  // or samples as the level around it. The value at index `kept` is left
  // as sent.
  void addFlips(ItemPlan& plan, const std::vector<uint8_t>& values, size_t firstOffset,
                double lineNs, const std::vector<double>& byteNs, size_t kept = SIZE_MAX);

  // Spikes the filter drops: recessive ones inside start bits and the break,
  // dominant ones in the gap after the last character.
  void addSpikes(size_t sentFields, double lineNs, const std::vector<double>& byteNs, double gridNs,
                 double breakGridNs, FrameFaults& faults);

  // A frame or header whose header the decoder recognises: an ordinary one
  // of random content, or the diagnostic frame `id` with the eight bytes
  // `diagnostic`, which draws the frame's faults less often.
  void addFrame(uint8_t id = 0, const std::vector<uint8_t>* diagnostic = nullptr);

  // Bytes sent at the rate of the last header, so the decoder's grid fits
  // them; nothing of the kind is drawn before the first header.
  std::optional<RateChange> lastRate() const {
    if (lastDeviation_ == 0) return std::nullopt;
    return RateChange{RateChange::Kind::Percent, lastDeviation_};
  }

  // A frame the decoder does not take for a header: a break too short, or a
  // sync field of another character. Every pulse of it is sampled as a
  // character, the break as 0x00 with a dominant stop bit.
  void addBrokenHeader();

  void addBytes();

  // A dominant line of k bits and up to 1/8 more is sampled as a character
  // whose first k windows are dominant: from k = 10 on its stop bit is.
  void addPulse();

  static bool configurationService(uint8_t b);

  // The service identifier of a single frame, never a node-configuration
  // service (those are moved next door, to the edges of the ranges).
  uint8_t serviceByte();

  // A NAD of the cluster's nodes or one that no node holds, up to 0x7E
  // (0 among them, the go-to-sleep NAD): the broadcast NAD would address
  // them all.
  uint8_t drawNad();

  // A diagnostic frame of NAD, PCI and the given bytes, padded as a node
  // pads it.
  void addDiagnostic(uint8_t id, Transport transport, std::vector<uint8_t> bytes,
                     MessageFault fault = MessageFault::None);

  // Something that breaks a message as a faulty frame: a broken header,
  // stray bytes, a pulse, or a diagnostic frame of an unknown PCI type.
  void addFaultBetween(uint8_t id);

  // The go-to-sleep command, which only the master sends, or a PCI type
  // from 3 on.
  void addUnknownPci(uint8_t id);

  // Diagnostic transport traffic on the master request or the slave
  // response frame.
  void addTransport();

  // A segmented message: a first frame with the length and the first five
  // bytes, then consecutive frames of six, numbered 1, 2, ... modulo 16.
  // One of its consecutive frames may be numbered wrong, left out, or
  // preceded by another frame; the rest of the message is sent all the same.
  void addMessage(uint8_t id);

  void placeGlitches();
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

// The cluster's frames, 4 to 20 of them on random identifiers below the
// diagnostic ones; *undefined gets the identifiers left over.
std::vector<ClusterFrame> drawCluster(Draw& draw, std::vector<uint8_t>* undefined);

}  // namespace lindec::property
