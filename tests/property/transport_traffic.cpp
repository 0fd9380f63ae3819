// Diagnostic transport traffic on the master request and slave response
// frames: single frames, segmented messages and the faults that break them.
#include "tests/property/case_builder.h"

#include <stdexcept>

namespace lindec::property {

bool CaseBuilder::configurationService(uint8_t b) {
  return (b >= 0xB0 && b <= 0xB7) || (b >= 0xF0 && b <= 0xF7);
}

// The service identifier of a single frame: one that names a node-
// configuration service is taken as one, so those are moved next door, to
// the edges of the ranges. First, consecutive and unknown-PCI frames carry
// any byte there.
uint8_t CaseBuilder::serviceByte() {
  const uint8_t b = draw_.byte();
  return configurationService(b) ? b ^ 0x08 : b;
}

// A NAD of the cluster's nodes or one that no node holds, up to 0x7E
// (0 among them, the go-to-sleep NAD): the broadcast NAD would address
// them all.
uint8_t CaseBuilder::drawNad() {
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
void CaseBuilder::addDiagnostic(uint8_t id, Transport transport, std::vector<uint8_t> bytes,
                                MessageFault fault) {
  bytes.resize(kDiagnosticLength, kPadding);
  // Only a single frame (PCI type 0) can carry a service.
  if (bytes[1] >> 4 == 0 && configurationService(bytes[2])) {
    throw std::logic_error("a configuration service drawn");
  }
  addFrame(id, &bytes);
  out_.plans.back().transport = transport;
  out_.plans.back().messageFault = fault;
}

// Something that breaks a message as a faulty frame: a broken header,
// stray bytes, a pulse, or a diagnostic frame of an unknown PCI type.
void CaseBuilder::addFaultBetween(uint8_t id) {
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
void CaseBuilder::addUnknownPci(uint8_t id) {
  if (draw_.chance(0.5)) {
    return addDiagnostic(kMasterRequestId, Transport::UnknownPci, {0x00, 0xFF});
  }
  const auto pci = static_cast<uint8_t>(draw_.between(0x30, 0xFF));
  std::vector<uint8_t> bytes = {drawNad(), pci, draw_.byte()};
  for (const uint8_t b : randomBytes(5))
    bytes.push_back(b);
  addDiagnostic(id, Transport::UnknownPci, std::move(bytes));
}

// Diagnostic transport traffic on the master request or the slave
// response frame.
void CaseBuilder::addTransport() {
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
    std::vector<uint8_t> bytes = {drawNad(), pci, draw_.byte()};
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
void CaseBuilder::addMessage(uint8_t id) {
  const uint8_t nad = drawNad();
  const int length = draw_.chance(0.8) ? draw_.between(kMinMessage, kMaxShortMessage)
                                       : draw_.between(kMaxShortMessage + 1, kMaxMessage);
  // Any byte anywhere: byte 2 of a first or consecutive frame is no SID.
  std::vector<uint8_t> pdu;
  for (int i = 0; i < length; ++i)
    pdu.push_back(draw_.byte());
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
      if (fault == MessageFault::WrongSequence) sequence = (sequence + draw_.between(1, 15)) & 0x0F;
    }
    std::vector<uint8_t> bytes = {nad, static_cast<uint8_t>(0x20 | sequence)};
    const size_t from = 5 + 6 * static_cast<size_t>(k - 1);
    bytes.insert(bytes.end(), pdu.begin() + from,
                 pdu.begin() + std::min<size_t>(from + 6, pdu.size()));
    addDiagnostic(id, Transport::Consecutive, std::move(bytes));
  }
}

}  // namespace lindec::property
