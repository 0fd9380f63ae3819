// A whole pass through our host: an LDF read from text, synthesised traffic
// through layers 1 and 2, and the layer-3 items with their texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "synth/lin_math.h"
#include "synth/waveform_builder.h"
#include "tests/frame/decode_pass_fixture.h"
#include "tests/helpers/ldf_text.h"

namespace lindec {
namespace {

using synth::ChecksumModel;

// Nanoseconds per bit at 19200 bit/s, about 52083.33. It is a double because the quotient is not a
// whole number.
constexpr double kBitTime = 1e9 / 19200;

// The offsets here decide the texts expected below. Command keeps Lamp in the low two bits of byte
// 0 and Voltage in byte 1; DoorState keeps DoorPid in byte 0 and Open in the lowest bit of byte 1.
// DoorPid has to fill byte 0, because an answer in the event-triggered slot 0x30 starts with the
// protected identifier of the frame it carries. DoorPid is also left out of Signal_representation
// on purpose of the expected text "No encoding defined!".
const std::string kLdf = test_helpers::ldfWithPreamble(R"(Nodes {
  Master: Body, 10 ms, 0.1 ms;
  Slaves: Door;
}
Signals {
  Lamp: 2, 0, Body, Door;
  Voltage: 8, 0, Body, Door;
  DoorPid: 8, 0, Door, Body;
  Open: 1, 0, Door, Body;
}
Diagnostic_signals {
  MasterReqB0: 8, 0; MasterReqB1: 8, 0; MasterReqB2: 8, 0; MasterReqB3: 8, 0;
  MasterReqB4: 8, 0; MasterReqB5: 8, 0; MasterReqB6: 8, 0; MasterReqB7: 8, 0;
}
Frames {
  Command: 0x10, Body, 2 { Lamp, 0; Voltage, 8; }
  DoorState: 0x21, Door, 2 { DoorPid, 0; Open, 8; }
}
Event_triggered_frames {
  DoorEvent: DoorCollision, 0x30, DoorState;
}
Diagnostic_frames {
  MasterReq: 0x3C {
    MasterReqB0, 0; MasterReqB1, 8; MasterReqB2, 16; MasterReqB3, 24;
    MasterReqB4, 32; MasterReqB5, 40; MasterReqB6, 48; MasterReqB7, 56;
  }
}
Node_attributes {
  Door { LIN_protocol = "2.1"; configured_NAD = 0x05; }
}
Signal_encoding_types {
  LampState { logical_value, 0, "off"; logical_value, 1, "on"; }
  Volts { physical_value, 0, 255, 0.1, 0, "V"; }
  Flag { logical_value, 0, "closed"; logical_value, 1, "open"; }
}
Signal_representation {
  LampState: Lamp;
  Volts: Voltage;
  Flag: Open;
}
)");

TEST(SignalPassTest, DecodesSignalsEventTriggeredFramesAndSleep) {
  synth::WaveformBuilder wave(kBitTime);
  wave.idle(4);
  // Byte 0x01 gives Lamp the value 1, "on"; byte 0x7B is 123, which the factor 0.1 of Volts turns
  // into 12.3 V.
  wave.frame(0x10, std::vector<uint8_t>{0x01, 0x7B}, ChecksumModel::Enhanced).idle(3);
  // The slot 0x30 carries DoorState: protectedId(0x21) is 0x61, and the 0x01 after it sets Open.
  wave.frame(0x30, std::vector<uint8_t>{synth::protectedId(0x21), 0x01}, ChecksumModel::Enhanced)
      .idle(3);
  // A master request whose first byte is 0x00 is the go-to-sleep command. Diagnostic frames use
  // the classic checksum, so this one must decode without an error.
  wave.frame(0x3C, std::vector<uint8_t>{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
             ChecksumModel::Classic)
      .idle(3);
  wave.frame(0x10, std::vector<uint8_t>{0x00, 0x00}, ChecksumModel::Classic).idle(3);

  DecodePass pass;
  std::string error;
  ASSERT_TRUE(pass.run(DecodePass::writeLdf(kLdf), wave.finish(4), 200, &error)) << error;
  const std::vector<Layer3Record> items = pass.records<Layer3Record>(3);
  // Four frames with idle before, between and after them make 4 + 5 = 9 items. The assertion also
  // keeps the loop below inside the expected table.
  ASSERT_EQ(items.size(), 9u);
  struct Expected {
    const char* label;
    const char* shown;
  };
  const Expected expected[] = {
      {"IDLE", ""}, {"Command", "CommandLamp: on Voltage: 12.300000 V "},
      {"IDLE", ""}, {"DoorEvent", "DoorEvent: DoorStateDoorPid: No encoding defined!Open: open "},
      {"IDLE", ""}, {"MasterReq", "DiagFrame <-> GOTO SLEEP"},
      {"IDLE", ""}, {"ERROR", "Command Error!"},  // sent with the wrong checksum model
      {"IDLE", ""},
  };
  const std::vector<Layer2Record> frames = pass.layer2();
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    std::string shown;
    for (const auto& span : pass.host().display(3, &items[i]))
      shown += span.text;
    EXPECT_EQ(pass.host().label(3, &items[i]), expected[i].label);
    EXPECT_EQ(shown, expected[i].shown);
    // Odd items are frames and even ones the idle stretches between them, so integer division
    // finds the neighbour: item 3 starts with frame 1, and item 4 starts where frame 1 ends. Using
    // at() turns a missing frame into an exception instead of a read past the end.
    const int64_t time = i == 0       ? 0
                         : i % 2 == 1 ? frames.at(i / 2).startTime
                                      : frames.at(i / 2 - 1).endTime;
    EXPECT_EQ(items[i].startTime, time);
  }
}

// Event-triggered slots on a quiet bus: most headers go unanswered, in the
// middle of traffic and at the end of the capture; one is answered, and one
// answer breaks off after its first byte.
TEST(SignalPassTest, UnansweredEventTriggeredHeadersAreEmptySlots) {
  synth::WaveformBuilder wave(kBitTime);
  const uint8_t eventPid = synth::protectedId(0x30);
  const uint8_t doorPid = synth::protectedId(0x21);
  wave.idle(4);
  wave.frame(0x10, std::vector<uint8_t>{0x01, 0x7B}, ChecksumModel::Enhanced).idle(3);
  wave.header(eventPid).idle(6);
  wave.frame(0x30, std::vector<uint8_t>{doorPid, 0x01}, ChecksumModel::Enhanced).idle(3);
  // Only the first of the two data bytes follows this header, so the slot counts as a broken
  // answer, not as an empty one.
  wave.header(eventPid).byte(doorPid).idle(6);
  wave.header(eventPid);

  DecodePass pass;
  std::string error;
  ASSERT_TRUE(pass.run(DecodePass::writeLdf(kLdf), wave.finish(8), 200, &error)) << error;
  struct Expected {
    uint8_t frameFlags;
    const char* frameShown;
    uint8_t itemFlags;
    const char* label;
    const char* itemShown;
  };
  // An empty slot has no flags in either layer and shows just its name. Once a byte has arrived,
  // the missing rest is an error: with 0x61 received out of two bytes, one data byte and the
  // checksum are reported as missing.
  const Expected expected[] = {
      {0, "ID: 0x10 (UF), 0x01, 0x7B", 0, "Command", "CommandLamp: on Voltage: 12.300000 V "},
      {0, "ID: 0x30 (ET)", 0, "DoorEvent", "DoorEvent"},
      {0, "ID: 0x30 (ET), 0x61, 0x01", 0, "DoorEvent",
       "DoorEvent: DoorStateDoorPid: No encoding defined!Open: open "},
      {Incomplete,
       "ID: 0x30 (ET), 0x61    Frame incomplete, 1 data byte(s) + checksum are missing! ",
       ItemError, "ERROR", "DoorEvent Error!"},
      {0, "ID: 0x30 (ET)", 0, "DoorEvent", "DoorEvent"},
  };
  const std::vector<Layer2Record> frames = pass.layer2();
  ASSERT_EQ(frames.size(), std::size(expected));
  std::vector<Layer3Record> items;
  // Idle items have no counterpart in layer 2. Dropping them lets one index address the frame, its
  // item and the expected row.
  for (const Layer3Record& item : pass.records<Layer3Record>(3)) {
    if (item.flags != IdleMarker) items.push_back(item);
  }
  ASSERT_EQ(items.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(frames[i].flags, expected[i].frameFlags);
    EXPECT_EQ(pass.shown(frames[i]), expected[i].frameShown);
    EXPECT_EQ(items[i].flags, expected[i].itemFlags);
    EXPECT_EQ(pass.host().label(3, &items[i]), expected[i].label);
    std::string shown;
    for (const auto& span : pass.host().display(3, &items[i]))
      shown += span.text;
    EXPECT_EQ(shown, expected[i].itemShown);
  }
}

}  // namespace
}  // namespace lindec
