// Node configuration end to end: an LDF read from text, synthesised bus
// traffic in which the master moves a node to a new NAD and its frame to a
// new identifier, and every later frame heard under its new identity, at
// decoding time and at display time.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "instance/lin_decoder.h"
#include "synth/frame_script.h"
#include "synth/script_renderer.h"
#include "tests/frame/decode_pass_fixture.h"
#include "tests/helpers/ldf_text.h"

namespace lindec {
namespace {

const std::string kLdf = test_helpers::ldfWithPreamble(R"(Nodes {
  Master: Body, 10 ms, 0.1 ms;
  Slaves: Door;
}
Signals {
  DoorOpen: 8, 0, Door, Body;
}
Diagnostic_signals {
  MasterReqB0: 8, 0; MasterReqB1: 8, 0; MasterReqB2: 8, 0; MasterReqB3: 8, 0;
  MasterReqB4: 8, 0; MasterReqB5: 8, 0; MasterReqB6: 8, 0; MasterReqB7: 8, 0;
  SlaveRespB0: 8, 0; SlaveRespB1: 8, 0; SlaveRespB2: 8, 0; SlaveRespB3: 8, 0;
  SlaveRespB4: 8, 0; SlaveRespB5: 8, 0; SlaveRespB6: 8, 0; SlaveRespB7: 8, 0;
}
Frames {
  DoorStatus: 0x20, Door, 1 { DoorOpen, 0; }
}
Diagnostic_frames {
  MasterReq: 0x3C {
    MasterReqB0, 0; MasterReqB1, 8; MasterReqB2, 16; MasterReqB3, 24;
    MasterReqB4, 32; MasterReqB5, 40; MasterReqB6, 48; MasterReqB7, 56;
  }
  SlaveResp: 0x3D {
    SlaveRespB0, 0; SlaveRespB1, 8; SlaveRespB2, 16; SlaveRespB3, 24;
    SlaveRespB4, 32; SlaveRespB5, 40; SlaveRespB6, 48; SlaveRespB7, 56;
  }
}
Node_attributes {
  Door {
    LIN_protocol = "2.1";
    configured_NAD = 0x10;
    initial_NAD = 0x10;
    product_id = 0x0042, 0x0D01, 1;
    configurable_frames { DoorStatus; }
  }
}
)");

// Door goes from NAD 0x10 to 0x05, then DoorStatus from 0x20 to 0x28
// (protected identifier 0xA8), through requests to the new NAD.
constexpr const char* kScript = R"(
frame 0x20 01
frame 0x3C 10 06 B0 42 00 01 0D 05
frame 0x3D 10 01 F0 FF FF FF FF FF
frame 0x3C 05 06 B7 00 A8 FF FF FF
frame 0x3D 05 01 F7 FF FF FF FF FF
frame 0x28 00
frame 0x20 00
)";

struct Expected {
  uint32_t generation;
  uint8_t diagClass;
  const char* text;  // nullptr for none
  const char* shown;
};

TEST(NodeConfigurationTraffic, LaterFramesAreIdentifiedUnderTheirNewIdentity) {
  synth::FrameScript script;
  std::string error;
  ASSERT_TRUE(synth::parseFrameScript(kScript, "session.lin", &script, &error)) << error;
  synth::RenderedScript rendered;
  ASSERT_TRUE(synth::renderScript(script, {}, &rendered, &error)) << error;
  DecodePass pass;
  ASSERT_TRUE(pass.run(DecodePass::writeLdf(kLdf), rendered.transitions, 200, &error)) << error;

  const std::vector<Layer2Record> records = pass.layer2();
  const Expected expected[] = {
      {0, DiagNone, nullptr, "ID: 0x20 (UF), 0x01"},
      {0, ConfigRequest, nullptr, "ID: 0x3C (DF), 0x10, 0x06, 0xB0, 0x42, 0x00, 0x01, 0x0D, 0x05"},
      {0, ConfigResponse, "'Door' <- 0x05 (NAD)",
       "ID: 0x3D (DF), 0x10, 0x01, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF"},
      {1, ConfigRequest, nullptr, "ID: 0x3C (DF), 0x05, 0x06, 0xB7, 0x00, 0xA8, 0xFF, 0xFF, 0xFF"},
      {1, ConfigResponse, "'DoorStatus' <- 0x28  (IDs)",
       "ID: 0x3D (DF), 0x05, 0x01, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF"},
      {2, DiagNone, nullptr, "ID: 0x28 (UF), 0x00"},
      {2, DiagNone, nullptr, "ID: 0x20 (NA)    ID not defined! "},
  };
  // The last frame's response, heard after an unknown header, stands alone.
  ASSERT_EQ(records.size(), std::size(expected) + 1);
  EXPECT_EQ(records.back().flags, Headerless);
  const auto* decoder = static_cast<const LinDecoder*>(pass.host().decoders().front().context);
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(records[i].configGeneration, expected[i].generation);
    EXPECT_EQ(records[i].diagClass, expected[i].diagClass);
    const char* text = textById(decoder, records[i].text);
    EXPECT_STREQ(text, expected[i].text);
    // Displayed after the pass, each record still uses its own generation.
    EXPECT_EQ(pass.shown(records[i]), expected[i].shown);
  }
}

// One transport PDU as its first frame and consecutive frames, each eight
// bytes: the first frame carries the length and five PDU bytes, every
// consecutive frame its wrapping sequence number and six more (0xFF fill).
std::vector<std::vector<uint8_t>> segmented(uint8_t nad, const std::vector<uint8_t>& pdu) {
  std::vector<std::vector<uint8_t>> frames;
  const size_t length = pdu.size();
  std::vector<uint8_t> first = {nad, static_cast<uint8_t>(0x10 | (length >> 8)),
                                static_cast<uint8_t>(length & 0xFF)};
  first.insert(first.end(), pdu.begin(), pdu.begin() + 5);
  frames.push_back(first);
  for (size_t at = 5, sequence = 1; at < length; at += 6, ++sequence) {
    std::vector<uint8_t> frame = {nad, static_cast<uint8_t>(0x20 | (sequence & 0x0F))};
    for (size_t i = at; i < at + 6; ++i)
      frame.push_back(i < length ? pdu[i] : 0xFF);
    frames.push_back(frame);
  }
  return frames;
}

// A PDU of `length` bytes whose consecutive frames carry the given bytes
// first in their payload (byte 2 of the frame), at the given frame numbers.
std::vector<uint8_t> pduWith(size_t length,
                             std::initializer_list<std::pair<size_t, uint8_t>> atFrame) {
  std::vector<uint8_t> pdu(length, 0x55);
  pdu[0] = 0x36;  // a download's data transfer
  for (const auto& [frame, value] : atFrame)
    pdu[5 + 6 * (frame - 1)] = value;
  return pdu;
}

std::string hexBytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  char hex[4];
  for (uint8_t b : bytes) {
    std::snprintf(hex, sizeof hex, " %02X", b);
    text += hex;
  }
  return text;
}

// A long transfer to Door while an Assign frame identifier range request is
// pending. Bytes that look like node-configuration SIDs sit where a SID
// would be in a single frame: as the length low byte of a first frame and
// first in the payload of consecutive frames. None of them is a service.
TEST(NodeConfigurationTraffic, SegmentedTransfersNeverTakePartInNodeConfiguration) {
  const auto request = segmented(
      0x10, pduWith(130, {{1, 0xF7}, {3, 0xB0}, {5, 0xF0}, {7, 0xB6}, {16, 0xB2}, {17, 0xF7}}));
  // 178 bytes: the first frame's length low byte is 0xB2.
  const auto response = segmented(
      0x10, pduWith(178, {{2, 0xF4}, {4, 0xB2}, {6, 0xF7}, {18, 0xF0}, {20, 0xB0}, {29, 0xF7}}));
  ASSERT_EQ(request.size(), 22u);
  ASSERT_EQ(response.size(), 30u);
  ASSERT_EQ(response[0][2], 0xB2);

  std::string text = "frame 0x3C 10 06 B7 00 A8 FF FF FF\n";
  for (const auto& frame : request)
    text += "frame 0x3C" + hexBytes(frame) + "\n";
  for (const auto& frame : response)
    text += "frame 0x3D" + hexBytes(frame) + "\n";
  // Still under the first generation, then the answer to the pending
  // request moves DoorStatus to 0x28.
  text += "frame 0x20 01\nframe 0x3D 10 01 F7 FF FF FF FF FF\nframe 0x28 01\n";

  synth::FrameScript script;
  std::string error;
  ASSERT_TRUE(synth::parseFrameScript(text, "transfer.lin", &script, &error)) << error;
  synth::RenderedScript rendered;
  ASSERT_TRUE(synth::renderScript(script, {}, &rendered, &error)) << error;
  DecodePass pass;
  ASSERT_TRUE(pass.run(DecodePass::writeLdf(kLdf), rendered.transitions, 200, &error)) << error;

  const std::vector<Layer2Record> records = pass.layer2();
  const size_t transfer = 1 + request.size() + response.size();
  ASSERT_EQ(records.size(), transfer + 3);
  EXPECT_EQ(records[0].diagClass, ConfigRequest);
  for (size_t i = 1; i < transfer; ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const bool first = i == 1 || i == 1 + request.size();
    EXPECT_EQ(records[i].flags, 0);
    EXPECT_EQ(records[i].diagClass, first ? FirstFrame : ConsecutiveFrame);
    EXPECT_EQ(records[i].configGeneration, 0u);
  }
  EXPECT_EQ(records[transfer].flags, 0) << "DoorStatus keeps 0x20";
  EXPECT_EQ(records[transfer].configGeneration, 0u);
  EXPECT_EQ(records[transfer + 1].diagClass, ConfigResponse) << "the request is still pending";
  EXPECT_EQ(records[transfer + 2].flags, 0) << "DoorStatus answers to 0x28";
  EXPECT_EQ(records[transfer + 2].configGeneration, 1u);

  // Layer 3: each transfer is one whole PDU item.
  std::vector<Layer3Record> items;
  for (const Layer3Record& item : pass.records<Layer3Record>(3)) {
    if (item.flags != IdleMarker) items.push_back(item);
  }
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[1].recordCount, request.size());
  EXPECT_EQ(items[2].recordCount, response.size());
  for (const Layer3Record& item : items)
    EXPECT_EQ(item.flags, 0);
}

}  // namespace
}  // namespace lindec
