// Random LIN traffic drawn from a seed: a cluster and its LDF, a frame
// script with faults, and the sampling it is captured at. Each item of the
// script comes with a plan of how the decoder must see it, so that the
// checker can say what every layer has to report.
//
// Faults are drawn only where their outcome is settled. The decoder samples
// each bit at 5/8 of a window on a grid anchored at the start bit's fall,
// with the bit time of the last header; every edge must therefore stay
// clear of the band between 1/2 and 5/8 of its window. The drift an edge
// can pick up over a character is kept below kMaxDrift of a bit, which
// bounds the slave's clock deviation at coarse sampling, and glitches are
// placed where the drift cannot carry their edges into that band.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "synth/frame_script.h"
#include "synth/lin_math.h"

namespace lindec::property {

// How far (in bits of the grid) an edge may land from where the sending
// clock put it, by the end of a character: the band the sampler leaves
// undefined starts 3/8 of a bit before each window's end.
inline constexpr double kMaxDrift = 0.35;

// The identifiers the cluster's frames have; the others stay undefined.
struct ClusterFrame {
  uint8_t id;
  uint8_t length;
  synth::ChecksumModel model;
  std::string name;         // signal j is named name + "_" + j, one per data byte
  bool diagnostic = false;  // the master request or slave response frame
};

// A slave of the cluster and the NAD its LDF configures (0: none).
struct ClusterNode {
  std::string name;
  std::string protocol;
  uint8_t nad = 0;
};

// What a diagnostic frame is sent as, in the transport layer.
enum class Transport {
  None,         // not a diagnostic frame
  Single,       // a single frame
  First,        // the first frame of a segmented message
  Consecutive,  // a consecutive frame of the message sent last
  Lone,         // a consecutive frame of no message
  UnknownPci,   // a PCI type the transport layer does not define
};

// What happens to a segmented message on the bus; its first frame's plan
// holds it.
enum class MessageFault {
  None,
  WrongSequence,  // one consecutive frame carries a wrong sequence number
  Missing,        // one consecutive frame is left out
  FrameBetween,   // an ordinary frame comes between two of its parts
  FaultBetween,   // a faulty frame or stray bytes come between two parts
};

// How one script item reaches the decoder.
enum class Seen {
  Nothing,  // baud, gap and idle lines
  Header,   // a header the decoder recognises, then its bytes
  Bytes,    // characters only: a bytes line, or a frame whose header is broken
  Pulse,    // a dominant line, sampled as one character
};

struct ItemPlan {
  Seen seen = Seen::Nothing;
  // The true bit time of the header the decoder measures its grid from:
  // the item's own for Header, else the last one before it (0: none yet,
  // so that the decoder discards what it sees).
  double gridBitNs = 0;
  // Bytes from a frame: its break, too short or followed by a wrong sync
  // character, is sampled as 0x00 with a dominant stop bit.
  bool breakAsByte = false;
  // Pulse: the character a dominant line of its length is sampled as.
  uint8_t pulseValue = 0;
  uint32_t pulseFlags = 0;
  // Bits the item's glitches invert: (field offset within the item, mask).
  std::vector<std::pair<size_t, uint8_t>> flips;
  // A diagnostic frame: what it was sent as. The checker predicts from the
  // bytes the decoder receives; these say what a seed set covers.
  Transport transport = Transport::None;
  MessageFault messageFault = MessageFault::None;
};

struct TrafficCase {
  uint64_t seed = 0;
  double baud = 0;  // the script's rate; frames deviate from it
  uint32_t samplesPerBit = 0;
  uint64_t samplerateHz = 0;
  // With diagnostic transport traffic, the master request and slave
  // response frames come last.
  std::vector<ClusterFrame> cluster;
  std::vector<ClusterNode> nodes;
  std::string ldf;
  synth::FrameScript script;
  std::vector<ItemPlan> plans;  // one per script item
};

// The same seed gives the same case on every machine.
TrafficCase drawTrafficCase(uint64_t seed);

// The script in the frame-script language, for `lindec synth`, after a
// comment giving the command that renders it as the case samples it: a failing
// case can then be rendered, decoded and looked at with the command.
std::string scriptText(const TrafficCase& traffic);

// The cluster as an LDF: a LIN 2.1 master, a LIN 2.1 and a LIN 1.3 slave;
// classic frames are the ones the LIN 1.3 slave subscribes to. Diagnostic
// frames go to Diagnostic_frames, with the eight diagnostic signals each.
std::string clusterLdf(const std::vector<ClusterFrame>& cluster,
                       const std::vector<ClusterNode>& nodes);

}  // namespace lindec::property
