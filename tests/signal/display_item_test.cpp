// The layer-3 text and label of items: faulty frames, unused traffic,
// event-triggered frames with the frame that answered, and the diagnostic
// text with addressee, service, transport-layer remark and change text.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/signal/layer3_fixture.h"

namespace lindec {
namespace {

// Each test builds items by hand from the frames and the node that SetUp adds, then compares the
// whole list of spans, so an extra, missing or reordered piece fails as well as a wrong word.
class DisplayItemTest : public Layer3Test {
 protected:
  void SetUp() override {
    // The base SetUp must come first, because it creates the database that the add calls below
    // write to.
    Layer3Test::SetUp();
    // Scale 1 and offset 0 over the full 16-bit range make the shown number equal the raw bits:
    // byte 7 appears as 7.000000.
    raw_ = addEncoding("Raw", {physicalRule(0, 0xFFFF, 1, 0, "raw")});
    status_ = addFrame("Status", 0x10, 2);
    addSignal(status_, "Level", 8, 0, raw_);
    request_ = addFrame("MasterReq", 0x3C, 8, Diagnostic);
    response_ = addFrame("SlaveResp", 0x3D, 8, Diagnostic);
    door_ = addNode("Door", 0x0A, 0x05);
  }
  // The item decodeItems makes of one diagnostic record to Door.
  Layer3Record diagItem(uint8_t diagClass, std::vector<uint8_t> data, uint8_t flags = 0,
                        uint32_t node = 1) {
    // Response classes also pass through request_ and id 0x3C. The expected texts begin with
    // "DiagFrame" either way, so the frame's own name plays no part. The default node 1 stands for
    // Door, and the cases that address no known node pass 0.
    return item(diag(diagClass, std::move(data)), flags, request_, node);
  }
  uint32_t storeChange(const char* change) {
    // The extra byte holds the terminating NUL that strcpy writes.
    auto* copy = static_cast<char*>(host_.arena().allocate(std::strlen(change) + 1));
    std::strcpy(copy, change);
    return storeText(decoder_, copy);
  }

  uint32_t raw_ = 0, status_ = 0, request_ = 0, response_ = 0, door_ = 0;
};

TEST_F(DisplayItemTest, LabelsEveryKindOfItem) {
  Layer3Record idle{};
  idle.flags = IdleMarker;
  idle.frame = kNoFrame;
  // One faultless record serves several cases: the ERROR labels must come from the item's flags
  // alone, even where a frame is known.
  const Layer2Record good = record(0x10, {1, 2});
  struct Case {
    const char* name;
    Layer3Record item;
    const char* label;
  };
  const Case cases[] = {
      {"Idle", idle, "IDLE"},
      {"Frame", item(good, 0, status_), "Status"},
      {"NoFrame", item(good, 0), ""},
      {"ItemError", item(good, ItemError, status_), "ERROR"},
      {"PduBroken", item(good, PduBroken, request_), "ERROR"},
      {"PduSequenceError", item(good, PduSequenceError, request_), "ERROR"},
      // Bytes without a header are told apart from frames that went wrong.
      {"Unused", item(record(0, {1}, Headerless), ItemError | UnusedTraffic), "UNUSED"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(label(c.item), c.label) << c.name;
}

TEST_F(DisplayItemTest, ShowsFaultyItemsAndUnusedTraffic) {
  Layer3Record idle{};
  idle.flags = IdleMarker;
  struct Case {
    const char* name;
    Layer3Record item;
    Spans spans;
  };
  // With no frame to name, the record's own flag picks the text: PidError prints the identifier
  // byte as a PID, IdUndefined as an ID, and unused traffic prints neither. Status carries the
  // signal Level, so the ChecksumError case would show a value if faulty frames were decoded.
  const Case cases[] = {
      {"Idle", idle, {}},
      {"Unused",
       item(record(0, {1, 2}, Headerless), ItemError | UnusedTraffic),
       {{17, "unused bus traffic"}, {19, " Error!"}}},
      {"PidError",
       item(record(0xC0, {}, PidError), ItemError),
       {{18, "PID: 0xC0"}, {19, " Error!"}}},
      {"IdUndefined",
       item(record(0x21, {}, IdUndefined), ItemError),
       {{18, "ID: 0x21"}, {19, " Error!"}}},
      // A faulty frame shows no signals: its bytes may be wrong.
      {"ChecksumError",
       item(record(0x10, {1, 2}, ChecksumError), ItemError, status_),
       {{18, "Status"}, {19, " Error!"}}},
      {"Ordinary",
       item(record(0x10, {7, 0}), 0, status_),
       {{18, "Status"}, {30, "Level: 7.000000 raw "}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(show(c.item), c.spans) << c.name;
}

TEST_F(DisplayItemTest, ShowsDiagnosticFrames) {
  struct Case {
    const char* name;
    Layer3Record item;
    Spans spans;
  };
  // Byte 0 is the NAD and byte 1 the PCI. A single frame's low PCI nibble is its length, so 0x03
  // gives 3 bytes. A first frame joins that nibble to the next byte: 0x11, 0x02 gives 0x102, or
  // 258 bytes, which pushes the SID to the fourth byte. For a consecutive frame, 0x23 gives number
  // 03. Positive responses add 0x40 to the service, so 0xF0 answers 0xB0, while a negative
  // response has 0x7F in the SID's place and names the service from the byte after it. NAD 0
  // yields the sleep text whatever the class, and no SID follows.
  const Case cases[] = {
      {"ReadByIdentifierRequest",
       diagItem(ConfigRequest, {0x05, 0x06, 0xB2, 0x00, 0xFF, 0x7F, 0xFF, 0xFF}),
       {{18, "DiagFrame <-> Door, SID: Read by Identifier req. "}}},
      {"SingleFrameWithoutTableRow",
       diagItem(SingleFrame, {0x05, 0x03, 0x22, 0x01, 0x02, 0xFF, 0xFF, 0xFF}),
       {{18, "DiagFrame <-> Door, SID: 0x22"}, {17, " (SF, 3 bytes) "}}},
      {"FirstFrameSidFromFourthByte",
       diagItem(FirstFrame, {0x05, 0x10, 0x14, 0xB2, 1, 2, 3, 4}),
       {{18, "DiagFrame <-> Door, SID: Read by Identifier req. "}, {17, " (FF, 20 bytes) "}}},
      {"LongFirstFrame",
       diagItem(FirstFrame, {0x05, 0x11, 0x02, 0x22, 1, 2, 3, 4}),
       {{18, "DiagFrame <-> Door, SID: 0x22"}, {17, " (FF, 258 bytes) "}}},
      {"BrokenPdu",
       diagItem(FirstFrame, {0x05, 0x10, 0x14, 0x22, 1, 2, 3, 4}, PduBroken),
       {{18, "DiagFrame <-> Door, SID: 0x22"},
        {17, " (FF, 20 bytes) "},
        {19, " PDU sequence error!"}}},
      {"ConsecutiveWithoutFirst",
       diagItem(ConsecutiveFrame, {0x05, 0x23, 0x22, 1, 2, 3, 4, 5}, PduBroken),
       {{18, "DiagFrame <-> Door, SID: 0x22"},
        {17, " (CF, no. 03) "},
        {19, " PDU sequence error!"}}},
      {"GotoSleep",
       diagItem(SingleFrame, {0x00, 0x06, 0xB5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0),
       {{18, "DiagFrame <-> GOTO SLEEP"}}},
      // The usual form: PCI byte 0xFF, which layer 2 classes PciUnknown.
      {"GotoSleepUsualForm",
       diagItem(PciUnknown, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0),
       {{18, "DiagFrame <-> GOTO SLEEP"}}},
      {"UnknownPciType",
       diagItem(PciUnknown, {0x05, 0x30, 0x22, 0, 0, 0, 0, 0}, ItemError),
       {{18, "DiagFrame <-> Door, SID: 0x22"}, {17, " PCI code unknown! "}, {19, " Error!"}}},
      {"Broadcast",
       diagItem(ConfigRequest, {0x7F, 0x06, 0xB2, 0x00, 0xFF, 0x7F, 0xFF, 0xFF}, 0, 0),
       {{18, "DiagFrame <-> broadcast, SID: Read by Identifier req. "}}},
      {"UnknownNad",
       diagItem(SingleFrame, {0x33, 0x02, 0x22, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0),
       {{18, "DiagFrame <-> 0x33 (unknown NAD), SID: 0x22"}, {17, " (SF, 2 bytes) "}}},
      {"NotDefined",
       diagItem(ConfigRequestUndefined, {0x05, 0x06, 0xB4, 0, 0, 0, 0, 0}),
       {{18, "DiagFrame <-> Door, SID: Data Dump req. "}, {17, ", not defined"}}},
      {"NegativeResponse",
       diagItem(NegativeResponse, {0x05, 0x03, 0x7F, 0xB2, 0x12, 0xFF, 0xFF, 0xFF}),
       {{18, "DiagFrame <-> Door, SID: Read by Identifier resp. "}, {17, ", negative response"}}},
      {"UnknownSideEffect",
       diagItem(UnknownSideEffect, {0x05, 0x01, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       {{18, "DiagFrame <-> Door, SID: Assign NAD resp. "}, {17, ", unknown side effect"}}},
      {"UnexpectedResponse",
       diagItem(UnexpectedResponse, {0x05, 0x01, 0xF6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       {{18, "DiagFrame <-> Door, SID: Save Config resp. "},
        {17, ", unexpected response (no request detected)"}}},
      {"ResponseUndefined",
       diagItem(ResponseUndefined, {0x05, 0x01, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       {{18, "DiagFrame <-> Door, SID: Assign Frame ID by Range resp. "}, {17, ", not defined"}}},
      {"SequenceError",
       diagItem(FirstFrame, {0x05, 0x10, 0x14, 0x22, 1, 2, 3, 4}, PduSequenceError),
       {{18, "DiagFrame <-> Door, SID: 0x22"},
        {17, " (FF, 20 bytes) "},
        {19, " PDU sequence error at frame 0 of PDU!"}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(show(c.item), c.spans) << c.name;
}

TEST_F(DisplayItemTest, ShowsTheSequenceErrorFrameAndTheConfigurationChange) {
  // The table's sequence error reports frame 0 because item leaves errorFrame zeroed; a non-zero
  // number proves that the field is really read.
  Layer3Record broken =
      diagItem(FirstFrame, {0x05, 0x10, 0x14, 0x22, 1, 2, 3, 4}, PduSequenceError);
  broken.errorFrame = 3;
  EXPECT_EQ(show(broken).back(), (host::TextSpan{19, " PDU sequence error at frame 3 of PDU!"}));

  // This record is built without diagItem, since item stores a copy and the change text has to be
  // in the record before that. The response still carries Door's initial NAD 0x0A, while the text
  // reports the new one, 0x05.
  Layer2Record response =
      diag(ConfigResponse, {0x0A, 0x01, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x3D);
  response.text = storeChange("'Door' <- 0x05 (NAD)");
  // Records without a change text hold 0 here, so a failed store would look like no text at all;
  // the test stops instead.
  ASSERT_NE(response.text, 0u);
  EXPECT_EQ(
      show(item(response, 0, response_, door_)),
      Spans({{18, "DiagFrame <-> Door, SID: Assign NAD resp. "}, {3, "'Door' <- 0x05 (NAD)"}}));
}

TEST_F(DisplayItemTest, ShowsAnEventTriggeredFrameWithTheFrameThatAnswered) {
  // Signals start at bit 8 because byte 0 of an event-triggered response holds the protected
  // identifier of the frame that answered. In 0x61 the low six bits are 0x21, DoorState, and the
  // upper two are parity. Byte 1 then gives Open 5, and byte 2, 0x2D, gives Angle 45.
  const uint32_t state = addFrame("DoorState", 0x21, 4);
  addSignal(state, "Open", 8, 8, raw_);
  addSignal(state, "Angle", 8, 16, raw_);
  const uint32_t event = addEventTriggered("DoorEvent", 0x30, 4, {state});
  EXPECT_EQ(
      show(item(record(0x30, {0x61, 0x05, 0x2D, 0x00}), 0, event)),
      Spans({{18, "DoorEvent: DoorState"}, {30, "Open: 5.000000 raw Angle: 45.000000 raw "}}));
  // The label stays with the event-triggered frame's own name; only the display text adds the one
  // that answered.
  EXPECT_EQ(label(item(record(0x30, {0x61, 0x05, 0x2D, 0x00}), 0, event)), "DoorEvent");

  // A response shorter than the associated frame: no byte beyond the
  // received ones is read, even where the record holds some.
  Layer2Record shorter = record(0x30, {0x61, 0x05});
  // Writing the byte directly leaves dataCount at 2. Angle needs bits 16 to 23 and must be
  // reported broken, although reading on would yield a plausible 45; Open lies wholly in byte 1
  // and still shows.
  shorter.data.bytes[2] = 0x2D;
  EXPECT_EQ(
      show(item(shorter, 0, event)),
      Spans({{18, "DoorEvent: DoorState"}, {30, "Open: 5.000000 raw Angle: Signal broken! "}}));

  // No frame holds identifier 0x22: the name is left out, no signals.
  EXPECT_EQ(show(item(record(0x30, {0x22, 0x05, 0, 0}), 0, event)), Spans({{18, "DoorEvent: "}}));
}

}  // namespace
}  // namespace lindec
