// The layer-2 text of records as the host asks for it: styles, head, data
// bytes and the problem remarks in their fixed order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/frame/layer2_fixture.h"

namespace lindec {
namespace {

using host::TextSpan;
using Spans = std::vector<TextSpan>;

// The table test shows records built by hand, so each text depends only on the record and the
// frames added here. The kinds differ because the letters in brackets come from looking the
// record's identifier up in the database; an identifier that no frame holds gives NA.
class DisplayFrameTest : public Layer2Test {
 protected:
  void SetUp() override {
    Layer2Test::SetUp();
    addFrame("Status", 0x10, 2);
    // The Incomplete case counts from this length: 8 - 5 bytes received leaves 3 missing.
    addFrame("Zero", 0x00, 8);
    addFrame("Sporadic", 0x11, 1, Sporadic);
    addFrame("Event", 0x12, 1, EventTriggered);
    addFrame("Request", 0x3C, 8, Diagnostic, ChecksumClassic);
  }
  static Layer2Record record(uint8_t id, uint8_t flags, std::vector<uint8_t> data = {}) {
    // Zeroed first, so configGeneration is 0, the generation from which addFrame gives a frame its
    // identifier.
    Layer2Record r{};
    r.id = id;
    r.flags = flags;
    r.dataCount = static_cast<uint16_t>(data.size());
    // Copies into the record's own array, so a case must not hold more bytes than fit there; the
    // longest has eight. An empty vector may return null from data(), which memcpy must not
    // receive even for size 0.
    if (!data.empty()) std::memcpy(r.data.bytes, data.data(), data.size());
    return r;
  }
};

TEST_F(DisplayFrameTest, WritesHeadDataAndRemarksInTheirStyles) {
  struct Case {
    const char* name;
    Layer2Record record;
    // Compared span by span, so the split counts as well as the text: several remarks share one
    // span, and without a remark the gap is absent too.
    Spans spans;
  };
  // In AllRemarksInOrder the associated identifier is the low six bits of the first data byte,
  // 0xE5 & 0x3F = 0x25, and the frame's length of 1 minus the 1 byte held leaves 0 missing.
  // PidError turns the head from ID to PID.
  const Case cases[] = {
      {"GoodFrame", record(0x10, 0, {0x01, 0x02}), {{2, "ID: 0x10 (UF), 0x01, 0x02"}}},
      {"Headerless",
       record(0x00, Headerless, {0xAA, 0xBB, 0xCC}),
       {{17, "3 data bytes, 0xAA, 0xBB, 0xCC"}}},
      {"HeaderlessBitError",
       record(0x00, Headerless | PhysicalBitError, {0xAA}),
       {{17, "1 data bytes, 0xAA"}, {30, "    "}, {19, "Physical bit error! "}}},
      {"PidError",
       record(0xC0, PidError),
       {{2, "PID: 0xC0 (NA)"}, {30, "    "}, {19, "PID error! "}}},
      // The head looks the raw byte up: 0x00 names the frame of identifier 0.
      {"PidErrorOfDefinedByte",
       record(0x00, PidError),
       {{2, "PID: 0x00 (UF)"}, {30, "    "}, {19, "PID error! "}}},
      {"IdUndefined",
       record(0x21, IdUndefined),
       {{2, "ID: 0x21 (NA)"}, {30, "    "}, {19, "ID not defined! "}}},
      {"BitAndChecksumErrors",
       record(0x10, PhysicalBitError | ChecksumError, {0x01, 0x02}),
       {{2, "ID: 0x10 (UF), 0x01, 0x02"},
        {30, "    "},
        {19, "Physical bit error! Checksum eror! "}}},
      {"Incomplete",
       record(0x00, Incomplete, {1, 2, 3, 4, 5}),
       {{2, "ID: 0x00 (UF), 0x01, 0x02, 0x03, 0x04, 0x05"},
        {30, "    "},
        {19, "Frame incomplete, 3 data byte(s) + checksum are missing! "}}},
      // The database no longer holds the frame: the missing count is unknown.
      {"IncompleteFrameGone",
       record(0x2F, Incomplete, {1}),
       {{2, "ID: 0x2F (NA), 0x01"}, {30, "    "}, {19, "Frame incomplete! "}}},
      {"Sporadic", record(0x11, 0, {0x00}), {{2, "ID: 0x11 (SF), 0x00"}}},
      {"EventTriggered", record(0x12, 0, {0x50}), {{2, "ID: 0x12 (ET), 0x50"}}},
      {"Diagnostic",
       record(0x3C, 0, {0x7F, 0x06, 0xB0, 0xFF, 0x7F, 0xFF, 0xFF, 0x05}),
       {{2, "ID: 0x3C (DF), 0x7F, 0x06, 0xB0, 0xFF, 0x7F, 0xFF, 0xFF, 0x05"}}},
      // Every remark at once, in the order they are written.
      {"AllRemarksInOrder",
       record(0x12,
              PhysicalBitError | PidError | Incomplete | IdUndefined | ChecksumError |
                  EtFrameNotAssociated,
              {0xE5}),
       {{2, "PID: 0x12 (ET), 0xE5"},
        {30, "    "},
        {19,
         "Physical bit error! PID error! Frame incomplete, 0 data byte(s) + checksum are "
         "missing! ID not defined! Checksum eror! Frame ID (0x25) not added to event "
         "triggered frame! "}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(show(c.record), c.spans) << c.name;
}

// Twelve bytes exceed the eight a record keeps itself, so the run puts them in a separate array,
// and the text has to be read from there.
TEST_F(DisplayFrameTest, ShowsEveryByteOfALongRecordFromItsArray) {
  Layer1Script script;
  script.header(0xC0);  // PID error: the twelve bytes after it are header-less
  for (uint8_t b = 1; b <= 12; ++b)
    script.byte(b);
  const Layer2Run out = run(script);
  // Record 0 is the header with the PID error, record 1 the bytes after it.
  ASSERT_EQ(out.result, 2);
  EXPECT_EQ(show(out.records[1]),
            Spans({{17,
                    "12 data bytes, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, "
                    "0x0A, 0x0B, 0x0C"}}));
}

}  // namespace
}  // namespace lindec
