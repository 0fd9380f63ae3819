// The state table of frame assembly, driven with layer-1 records written
// by hand: where records begin and end, what they hold, and the run's
// result codes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/protected_id.h"
#include "tests/frame/layer2_fixture.h"

namespace lindec {
namespace {

using synth::ChecksumModel;

// Each test gets a freshly built fixture, so frames added with addFrame, a cleared database
// pointer or a pending cancellation do not reach the next test. The tests share one pattern:
// define frames, write a script of layer-1 records, run it, then compare the layer-2 records with
// the script's own times and values.
class DecodeFramesTest : public Layer2Test {};

TEST_F(DecodeFramesTest, DropsEverythingBeforeTheFirstBreak) {
  addFrame("F", 0x10, 1);
  EXPECT_EQ(run(Layer1Script{}).result, 0);
  EXPECT_EQ(run(Layer1Script().sync().byte(0x55).byte(0x50).byte(0x01)).result, 0);

  Layer1Script script;
  // The byte, sync and byte in front take indices 0 to 2, so the frame's break is script[3]. The
  // leading 0x50 would be a valid PID, but without a break it opens nothing.
  script.byte(0x50).sync().byte(0x01).frame(0x10, {0x07});
  const Layer2Run out = run(script);
  // ASSERT rather than EXPECT, since the records are indexed next and a short result would be read
  // past its end.
  ASSERT_EQ(out.result, 1);
  EXPECT_EQ(out.records[0].startTime, script[3].startTime);  // the break
  EXPECT_EQ(out.records[0].flags, 0);
}

TEST_F(DecodeFramesTest, TakesLengthDataBytesThenTheChecksumAndReturnsToIdle) {
  addFrame("Eight", 0x00, 8);
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
  Layer1Script script;
  script.frame(0x00, data).byte(0xEE);  // a byte after the checksum starts a header-less record
  // Index 0 is the break, 1 the sync, 2 the PID, 3 to 10 the data, 11 the checksum and 12 the
  // surplus byte. Identifier 0x00 travels as 0x80 once its parity bits are added.
  ASSERT_EQ(script[2].value, 0x80);

  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 2);
  const Layer2Record& frame = out.records[0];
  EXPECT_EQ(frame.id, 0x00);
  EXPECT_EQ(frame.flags, 0);
  EXPECT_EQ(dataOf(frame), data);
  EXPECT_EQ(frame.checksum, script[11].value);
  EXPECT_EQ(frame.startTime, script[0].startTime);
  EXPECT_EQ(frame.endTime, script[11].endTime);
  EXPECT_EQ(frame.configGeneration, 0u);
  EXPECT_EQ(frame.text, 0u);
  EXPECT_EQ(out.records[1].flags, Headerless);
  EXPECT_EQ(dataOf(out.records[1]), std::vector<uint8_t>{0xEE});
}

// A header that names no frame ends at its PID; the response that follows
// is a header-less record of its own, never taken as a checksum.
struct FailedHeader {
  const char* name;
  uint8_t pid;
  // The identifier expected in the record: the six low bits when the parity is right, the raw byte
  // when it is not.
  uint8_t id;
  uint8_t flag;
};

class FailedHeaderTest : public Layer2Test, public testing::WithParamInterface<FailedHeader> {};

TEST_P(FailedHeaderTest, EndsAtThePidAndTheResponseIsHeaderless) {
  // Identifier 0x00 is defined on purpose. A PID byte of 0x00 would find this frame if the parity
  // were not checked first, and the three bytes would then be taken as two data bytes and a
  // checksum.
  addFrame("Zero", 0x00, 2);
  const FailedHeader& c = GetParam();
  Layer1Script script;
  script.header(c.pid).bytes({0x11, 0x22, 0x33});
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 2);
  const Layer2Record& header = out.records[0];
  EXPECT_EQ(header.id, c.id);
  EXPECT_EQ(header.flags, c.flag);  // never Incomplete
  EXPECT_EQ(header.dataCount, 0);
  EXPECT_EQ(header.startTime, script[0].startTime);
  EXPECT_EQ(header.endTime, script[2].endTime);
  const Layer2Record& response = out.records[1];
  EXPECT_EQ(response.flags, Headerless);
  EXPECT_EQ(dataOf(response), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
  EXPECT_EQ(response.checksum, 0);
  EXPECT_EQ(response.startTime, script[3].startTime);
  EXPECT_EQ(response.endTime, script[5].endTime);
}

// 0xD0 is 0x50, the valid PID of identifier 0x10, with its top parity bit flipped; the record
// keeps 0xD0 and not 0x10. The names become part of the test names, so they must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Headers, FailedHeaderTest,
    testing::Values(FailedHeader{"WrongParity", 0x00, 0x00, PidError},  // 0x00 protected is 0x80
                    FailedHeader{"WrongParityKeepsRawByte", 0xD0, 0xD0, PidError},
                    FailedHeader{"UndefinedIdentifier", 0x50, 0x10, IdUndefined}),
    [](const testing::TestParamInfo<FailedHeader>& info) { return info.param.name; });

TEST_F(DecodeFramesTest, WithoutDatabaseHeadersAreCheckedButNameNoFrame) {
  decoder_->database = nullptr;
  Layer1Script script;
  // 0x50 has correct parity and fails only for want of a definition, while 0x10 has its parity
  // bits wrong and is reported as a PID error even without a database. The two bytes between them
  // form the header-less record.
  script.header(0x50).bytes({0x01, 0xAE}).header(0x10);
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 3);
  EXPECT_EQ(out.records[0].flags, IdUndefined);
  EXPECT_EQ(out.records[0].id, 0x10);
  EXPECT_EQ(out.records[1].flags, Headerless);
  EXPECT_EQ(out.records[2].flags, PidError);
  EXPECT_EQ(plain(out.records[0]), "ID: 0x10 (NA)    ID not defined! ");
}

// A response cut short by the next break, or by the end of the input.
struct ShortResponse {
  const char* name;
  // Data bytes the database defines for the frame; dataBytes is how many are actually sent, and
  // the remark must give the difference.
  uint8_t length;
  size_t dataBytes;
  const char* remark;
};

class ShortResponseTest : public Layer2Test, public testing::WithParamInterface<ShortResponse> {};

TEST_P(ShortResponseTest, IsIncompleteWithTheMissingCount) {
  const ShortResponse& c = GetParam();
  addFrame("F", 0x10, c.length);
  std::vector<uint8_t> data(c.dataBytes, 0x5A);
  Layer1Script script;
  script.header(0x50).bytes(data);
  // Both endings must give the same record. The added break and sync have no PID, so they open no
  // record and the result stays 1.
  for (bool nextBreak : {true, false}) {
    Layer1Script input = script;
    if (nextBreak) input.brk().sync();
    const Layer2Run out = run(input);
    ASSERT_EQ(out.result, 1);
    const Layer2Record& record = out.records[0];
    EXPECT_EQ(record.flags, Incomplete);
    EXPECT_EQ(record.dataCount, c.dataBytes);
    EXPECT_EQ(record.checksum, 0);
    // Taken from script, which lacks the added break, so the record ends with the last response
    // byte, or with the PID if there was none.
    EXPECT_EQ(record.endTime, script[script.size() - 1].endTime);
    std::string shown = "ID: 0x10 (UF)";
    for (size_t i = 0; i < c.dataBytes; ++i)
      shown += ", 0x5A";
    EXPECT_EQ(plain(record), shown + "    " + c.remark);
  }
}

// The checksum is named apart from the count: 5 of 8 bytes leave 3 missing, and 8 of 8 leave 0 but
// the frame is still incomplete.
INSTANTIATE_TEST_SUITE_P(
    Responses, ShortResponseTest,
    testing::Values(ShortResponse{"OneOfTwo", 2, 1,
                                  "Frame incomplete, 1 data byte(s) + checksum are missing! "},
                    ShortResponse{"HeaderWithoutResponse", 2, 0,
                                  "Frame incomplete, 2 data byte(s) + checksum are missing! "},
                    ShortResponse{"FiveOfEight", 8, 5,
                                  "Frame incomplete, 3 data byte(s) + checksum are missing! "},
                    ShortResponse{"AllDataNoChecksum", 8, 8,
                                  "Frame incomplete, 0 data byte(s) + checksum are missing! "}),
    [](const testing::TestParamInfo<ShortResponse>& info) { return info.param.name; });

TEST_F(DecodeFramesTest, FrameOfLengthZeroTakesTheFirstByteAsItsChecksum) {
  addFrame("Enhanced", 0x10, 0);
  addFrame("Classic", 0x11, 0, Unconditional, ChecksumClassic);
  Layer1Script script;
  // With no data, the enhanced sum covers only the PID and the classic sum covers nothing. The
  // third header gets 0xFF where 0xAF is due, which still closes the frame, so the last byte
  // starts a header-less record.
  script.header(0x50).byte(0xAF).header(0x11).byte(0xFF).header(0x50).byte(0xFF).byte(0x01);
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 4);
  EXPECT_EQ(out.records[0].flags, 0);  // ~0x50
  EXPECT_EQ(out.records[0].checksum, 0xAF);
  EXPECT_EQ(out.records[0].dataCount, 0);
  EXPECT_EQ(out.records[1].flags, 0);  // ~0
  EXPECT_EQ(out.records[2].flags, ChecksumError);
  EXPECT_EQ(out.records[3].flags, Headerless);
}

TEST_F(DecodeFramesTest, SyncOutOfPlaceLeavesTheOpenRecordForTheNextByte) {
  addFrame("Four", 0x10, 4);
  Layer1Script script;
  // The stray sync is script[5]. It closes the frame after script[4], so the bytes at 6 and 7 are
  // not used to fill up the two that are missing.
  script.header(0x50).bytes({0x01, 0x02}).sync().bytes({0x03, 0x04});
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 2);
  EXPECT_EQ(out.records[0].flags, Incomplete);
  EXPECT_EQ(dataOf(out.records[0]), (std::vector<uint8_t>{0x01, 0x02}));
  EXPECT_EQ(out.records[0].endTime, script[4].endTime);
  EXPECT_EQ(out.records[1].flags, Headerless);
  EXPECT_EQ(dataOf(out.records[1]), (std::vector<uint8_t>{0x03, 0x04}));
  EXPECT_EQ(out.records[1].startTime, script[6].startTime);
}

TEST_F(DecodeFramesTest, ByteBetweenBreakAndSyncIsIgnored) {
  addFrame("One", 0x10, 1);
  Layer1Script script;
  // 0x6D is the enhanced checksum without the stray byte: 0x50 + 0x42 = 0x92, inverted 0x6D. Had
  // 0x99 been taken as the PID or as data, the flags or the data would differ.
  script.brk().byte(0x99).sync().byte(0x50).byte(0x42).byte(0x6D);
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 1);
  EXPECT_EQ(out.records[0].flags, 0);
  EXPECT_EQ(dataOf(out.records[0]), std::vector<uint8_t>{0x42});
}

TEST_F(DecodeFramesTest, HeaderWithoutPidBeginsNoRecordAndLeavesThePreviousOne) {
  addFrame("One", 0x10, 1);
  Layer1Script script;
  // The frames take indices 0 to 4 and 7 to 11. One bare break and sync lies between them and one
  // at the end, so neither a following frame nor the end of input may turn it into a record.
  script.frame(0x10, {0x01}).brk().sync().frame(0x10, {0x02}).brk().sync();
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 2);
  EXPECT_EQ(out.records[0].startTime, script[0].startTime);
  EXPECT_EQ(out.records[0].endTime, script[4].endTime);
  EXPECT_EQ(out.records[1].startTime, script[7].startTime);
  EXPECT_EQ(out.records[1].endTime, script[11].endTime);
  EXPECT_EQ(out.records[0].flags | out.records[1].flags, 0);
}

TEST_F(DecodeFramesTest, HeaderlessRunOfMoreThanEightBytesEndsInOneHostArray) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 20; ++i)
    bytes.push_back(static_cast<uint8_t>(0xA0 + i));
  Layer1Script script;
  // Parity is wrong for 0x00, so the header ends at its PID and all 20 bytes fall into one
  // header-less run.
  script.header(0x00).bytes(bytes);  // after a PID error
  // Taken just before the run, so that the difference below counts only what this run allocates.
  const uint64_t before = host_.arena().bytesAllocated();
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 2);
  const Layer2Record& record = out.records[1];
  EXPECT_EQ(record.flags, Headerless);
  ASSERT_EQ(record.dataCount, 20);
  EXPECT_EQ(dataOf(record), bytes);
  // The array lies outside the record, in host memory.
  EXPECT_NE(frameData(record), record.data.bytes);
  EXPECT_GE(host_.arena().bytesAllocated() - before, 20u);
  // The 8-byte field holds the address and nothing else, whatever the
  // pointer width: no in-place byte is left in its upper half.
  uint64_t slot = 0;
  std::memcpy(&slot, reinterpret_cast<const char*>(&record) + offsetof(Layer2Record, data),
              sizeof slot);
  EXPECT_EQ(slot, reinterpret_cast<uintptr_t>(frameData(record)));
}

TEST_F(DecodeFramesTest, HeaderlessRunBeyondTheCountsRangeGoesOnInANewRecord) {
  constexpr size_t kBytes = 70000;
  Layer1Script script;
  script.header(0x00);
  for (size_t i = 0; i < kBytes; ++i)
    script.byte(static_cast<uint8_t>(i * 7 + i / 256));
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 3);
  const Layer2Record& first = out.records[1];
  const Layer2Record& rest = out.records[2];
  // 65535 is the largest 16-bit count; the remaining 70000 - 65535 = 4465 bytes go into the second
  // record.
  ASSERT_EQ(first.dataCount, 65535);
  ASSERT_EQ(rest.dataCount, kBytes - 65535);
  EXPECT_EQ(first.flags, Headerless);
  EXPECT_EQ(rest.flags, Headerless);
  EXPECT_EQ(first.startTime, script[3].startTime);
  // Byte i of the run is script[3 + i], behind break, sync and PID. The first record ends with
  // byte 65534 and the next starts with byte 65535, so none is lost or doubled at the seam.
  EXPECT_EQ(first.endTime, script[3 + 65534].endTime);
  EXPECT_EQ(rest.startTime, script[3 + 65535].startTime);
  EXPECT_EQ(rest.endTime, script[script.size() - 1].endTime);
  std::vector<uint8_t> all = dataOf(first);
  const std::vector<uint8_t> tail = dataOf(rest);
  all.insert(all.end(), tail.begin(), tail.end());
  for (size_t i = 0; i < kBytes; ++i)
    ASSERT_EQ(all[i], script[3 + i].value) << "byte " << i;
}

TEST_F(DecodeFramesTest, MarksBitErrorsOfPidDataAndChecksumBytesOnly) {
  addFrame("Two", 0x10, 2);
  // The checksum is correct (0x50 + 1 + 2 = 0x53, inverted 0xAC), so a bit error is the only flag
  // that can appear.
  const uint8_t sum = synth::linChecksum(ChecksumModel::Enhanced, 0x50, std::vector<uint8_t>{1, 2});
  // Which record of break, sync, PID, data, data, checksum carries the flag.
  for (size_t flagged = 0; flagged < 6; ++flagged) {
    Layer1Script script;
    const uint8_t values[] = {0, 0, 0x50, 1, 2, sum};
    for (size_t i = 0; i < 6; ++i) {
      const uint32_t kind = i == 0 ? KindBreak : i == 1 ? KindSync : KindData;
      script.field(kind, values[i], i == flagged ? uint32_t{UndefinedBitValue} : 0u);
    }
    const Layer2Run out = run(script);
    ASSERT_EQ(out.result, 1);
    // A flagged break or sync, index 0 or 1, leaves no trace in the record. From the PID on the
    // flag is set, but the frame is still completed.
    EXPECT_EQ(out.records[0].flags, flagged >= 2 ? PhysicalBitError : 0) << "flagged " << flagged;
  }
}

TEST_F(DecodeFramesTest, PassesOverRecordsOfOtherKinds) {
  addFrame("One", 0x10, 1);
  Layer1Script script;
  // The foreign records sit before the data byte and before the checksum. If the 0x99 counted as
  // data, 0x42 would be read as the checksum and the frame would fail.
  script.header(0x50).field(7, 0x99).byte(0x42).field(3).byte(0x6D);
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 1);
  EXPECT_EQ(out.records[0].flags, 0);
  EXPECT_EQ(dataOf(out.records[0]), std::vector<uint8_t>{0x42});
}

TEST_F(DecodeFramesTest, AnswersMinusOneWhenTheOutputIsFull) {
  addFrame("One", 0x10, 1);
  Layer1Script script;
  script.frame(0x10, {1}).frame(0x10, {2});
  EXPECT_EQ(run(script, 0).result, -1);
  Layer2Run full = run(script, 1);
  EXPECT_EQ(full.result, -1);
  // An output that is exactly filled is no error; -1 comes only when one more record is needed.
  EXPECT_EQ(run(script, 2).result, 2);
  // A header-less byte needs a record as much as a header does.
  EXPECT_EQ(run(Layer1Script(script).sync().byte(3), 2).result, -1);
}

// The poll comes before the 256th record counted from the first break, and
// every 255 records after that.
TEST_F(DecodeFramesTest, PollsForCancellationEvery255RecordsFromTheFirstBreak) {
  addFrame("One", 0x10, 1);
  // Builds leading bytes that are dropped, then a header of three records, then filler up to
  // fromBreak records counted from the break. fromBreak must be at least 3 for the size to come
  // out exactly.
  auto traffic = [](size_t leading, size_t fromBreak) {
    Layer1Script script;
    for (size_t i = 0; i < leading; ++i)
      script.byte(0x11);
    script.header(0x50);
    while (script.size() < leading + fromBreak)
      script.byte(0x22);
    return script;
  };
  struct Case {
    size_t fromBreak;
    uint64_t polls;
  };
  // These counts sit on both sides of the first two polls, which come before records 256 and 256 +
  // 255 = 511.
  for (Case c : {Case{255, 0}, Case{256, 1}, Case{510, 1}, Case{511, 2}}) {
    // The host's counter runs on from one run to the next, so only the difference belongs to this
    // run.
    const uint64_t before = host_.polls();
    EXPECT_GT(run(traffic(10, c.fromBreak)).result, 0);
    EXPECT_EQ(host_.polls() - before, c.polls) << c.fromBreak << " records";
  }
  host_.cancelAfterPolls(host_.polls());
  EXPECT_EQ(run(traffic(10, 300)).result, -2);
  // The 255 records make two results: the one-byte frame, which takes the first two filler bytes
  // as data and checksum, and one header-less run of the other 250.
  EXPECT_EQ(run(traffic(0, 255)).result, 2);  // no poll, so no cancellation
}

}  // namespace
}  // namespace lindec
