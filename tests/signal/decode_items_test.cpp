// Items from layer-2 records: the idle-marker alternation and its times,
// diagnostic PDUs with their sequence numbers, faulty frames, addressees,
// output capacity and cancellation.
#include <gtest/gtest.h>

#include <vector>

#include "tests/signal/layer3_fixture.h"

namespace lindec {
namespace {

class DecodeItemsTest : public Layer3Test {
 protected:
  void SetUp() override {
    Layer3Test::SetUp();
    status_ = addFrame("Status", 0x10, 2);
    request_ = addFrame("MasterReq", 0x3C, 8, Diagnostic);
    response_ = addFrame("SlaveResp", 0x3D, 8, Diagnostic);
    door_ = addNode("Door", 0x0A, 0x05);
    seat_ = addNode("Seat", 0x0B, 0x06);
  }
  Layer2Record status() { return record(0x10, {0x01, 0x02}); }
  // A first frame announcing `length` PDU bytes to NAD 0x05.
  Layer2Record firstFrame(uint16_t length) {
    return diag(FirstFrame, {0x05, static_cast<uint8_t>(0x10 | (length >> 8)),
                             static_cast<uint8_t>(length), 0x22, 1, 2, 3, 4});
  }
  Layer2Record consecutive(uint8_t sequence) {
    return diag(ConsecutiveFrame, {0x05, static_cast<uint8_t>(0x20 | sequence), 1, 2, 3, 4, 5, 6});
  }

  uint32_t status_ = 0, request_ = 0, response_ = 0, door_ = 0, seat_ = 0;
};

// Items alternate with idle markers; each marker carries the end of the
// item before it, the first one time 0.
void expectAlternation(const Layer3Run& out, const std::vector<std::vector<size_t>>& items) {
  const Layer2Record* input = out.input;
  ASSERT_EQ(out.result, static_cast<int32_t>(2 * items.size() + 1));
  EXPECT_EQ(out.records[0].flags, IdleMarker);
  EXPECT_EQ(out.records[0].startTime, 0);
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    const Layer3Record& item = out.records[2 * i + 1];
    const Layer3Record& marker = out.records[2 * i + 2];
    const std::vector<size_t>& taken = items[i];
    EXPECT_NE(item.flags & IdleMarker, IdleMarker);
    ASSERT_EQ(item.recordCount, taken.size());
    EXPECT_EQ(item.records, input + taken.front());
    EXPECT_EQ(item.startTime, input[taken.front()].startTime);
    EXPECT_EQ(marker.flags, IdleMarker);
    EXPECT_EQ(marker.startTime, input[taken.back()].endTime);
    EXPECT_EQ(marker.recordCount, 0u);
    EXPECT_EQ(marker.frame, kNoFrame);
  }
}

TEST_F(DecodeItemsTest, EmptyInputGivesTheOpeningIdleMarker) {
  const Layer3Run out = run({});
  ASSERT_EQ(out.result, 1);
  EXPECT_EQ(out.records[0].flags, IdleMarker);
  EXPECT_EQ(out.records[0].startTime, 0);
}

TEST_F(DecodeItemsTest, OrdinaryFramesAlternateWithIdleMarkers) {
  const Layer3Run out = run({status(), status(), record(0x3D, {1, 2, 3, 4, 5, 6, 7, 8})});
  expectAlternation(out, {{0}, {1}, {2}});
  EXPECT_EQ(out.records[1].frame, status_);
  EXPECT_EQ(out.records[1].flags, 0);
  EXPECT_EQ(out.records[5].frame, response_);
}

// The whole PDU table: how first and consecutive frames group into items
// and which flags the items get.
TEST_F(DecodeItemsTest, GroupsTransportLayerFramesIntoPdus) {
  struct Expected {
    std::vector<size_t> records;
    uint8_t flags;
    uint16_t errorFrame;
  };
  struct Case {
    const char* name;
    std::vector<Layer2Record> input;
    std::vector<Expected> items;
  };
  const Case cases[] = {
      {"FirstFrameOfFiveBytesIsComplete", {firstFrame(5), status()}, {{{0}, 0, 0}, {{1}, 0, 0}}},
      // 5 + 6 bytes: the first CF completes it; the second has no PDU open.
      {"ElevenBytesTakeOneConsecutiveFrame",
       {firstFrame(11), consecutive(1), consecutive(2)},
       {{{0, 1}, 0, 0}, {{2}, PduBroken, 0}}},
      {"TwentyBytesTakeThree",
       {firstFrame(20), consecutive(1), consecutive(2), consecutive(3), status()},
       {{{0, 1, 2, 3}, 0, 0}, {{4}, 0, 0}}},
      {"WrongSequenceNumber",
       {firstFrame(20), consecutive(2), consecutive(3)},
       {{{0, 1}, PduSequenceError, 2}, {{2}, PduBroken, 0}}},
      {"WrongSequenceNumberLater",
       {firstFrame(20), consecutive(1), consecutive(1)},
       {{{0, 1, 2}, PduSequenceError, 3}}},
      {"BrokenByAnotherFrame",
       {firstFrame(20), consecutive(1), status()},
       {{{0, 1}, PduBroken, 0}, {{2}, 0, 0}}},
      {"BrokenByAFaultyFrame",
       {firstFrame(20), record(0x10, {0x01}, Incomplete)},
       {{{0}, PduBroken, 0}, {{1}, ItemError, 0}}},
      {"BrokenByTheEndOfInput",
       {status(), firstFrame(20), consecutive(1)},
       {{{0}, 0, 0}, {{1, 2}, PduBroken, 0}}},
      {"ConsecutiveFrameWithoutFirstFrame", {consecutive(1)}, {{{0}, PduBroken, 0}}},
      {"SingleFrameEndsAPdu",
       {firstFrame(20), diag(SingleFrame, {0x05, 0x03, 0x22, 1, 2, 0xFF, 0xFF, 0xFF})},
       {{{0}, PduBroken, 0}, {{1}, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Layer3Run out = run(c.input);
    std::vector<std::vector<size_t>> groups;
    for (const Expected& e : c.items)
      groups.push_back(e.records);
    expectAlternation(out, groups);
    for (size_t i = 0; i < c.items.size() && 2 * i + 1 < out.records.size(); ++i) {
      EXPECT_EQ(out.records[2 * i + 1].flags, c.items[i].flags) << "item " << i;
      EXPECT_EQ(out.records[2 * i + 1].errorFrame, c.items[i].errorFrame) << "item " << i;
    }
  }
}

// A long PDU's sequence numbers run 1 to 15 and then wrap to 0.
TEST_F(DecodeItemsTest, SequenceNumbersWrapFromFifteenToZero) {
  std::vector<Layer2Record> input = {firstFrame(5 + 6 * 17)};
  for (int n = 1; n <= 17; ++n)
    input.push_back(consecutive(static_cast<uint8_t>(n % 16)));
  const Layer3Run out = run(input);
  ASSERT_EQ(out.result, 3);
  EXPECT_EQ(out.records[1].flags, 0);
  EXPECT_EQ(out.records[1].recordCount, 18u);
}

TEST_F(DecodeItemsTest, FaultyFramesBecomeErrorItems) {
  struct Case {
    const char* name;
    Layer2Record input;
    uint8_t flags;
    uint32_t frame;
  };
  const Case cases[] = {
      {"Headerless", record(0x00, {1, 2, 3}, Headerless), ItemError | UnusedTraffic, kNoFrame},
      // 0x10 as a raw PID byte would name Status: it must not.
      {"PidError", record(0x10, {}, PidError), ItemError, kNoFrame},
      {"IdUndefined", record(0x10, {}, IdUndefined), ItemError, kNoFrame},
      {"ChecksumError", record(0x10, {1, 2}, ChecksumError), ItemError, status_},
      {"PciUnknown", diag(PciUnknown, {0x05, 0x30, 0, 0, 0, 0, 0, 0}), ItemError, request_},
  };
  for (const Case& c : cases) {
    const Layer3Run out = run({c.input});
    ASSERT_EQ(out.result, 3) << c.name;
    EXPECT_EQ(out.records[1].flags, c.flags) << c.name;
    EXPECT_EQ(out.records[1].frame, c.frame) << c.name;
    EXPECT_EQ(out.records[1].recordCount, 1u) << c.name;
    EXPECT_EQ(out.records[2].startTime, c.input.endTime) << c.name;
  }
}

// The usual go-to-sleep command (NAD 0, then 0xFF) is classed PciUnknown
// by layer 2; it is a command, not a faulty frame.
TEST_F(DecodeItemsTest, GoToSleepIsAnItemOfItsOwn) {
  const Layer3Run out =
      run({firstFrame(20), diag(PciUnknown, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})});
  ASSERT_EQ(out.result, 5);
  EXPECT_EQ(out.records[1].flags, PduBroken);
  EXPECT_EQ(out.records[3].flags, 0);
  EXPECT_EQ(out.records[3].frame, request_);
  EXPECT_EQ(out.records[3].node, 0u);
}

TEST_F(DecodeItemsTest, FindsTheAddressedNode) {
  struct Case {
    const char* name;
    Layer2Record input;
    uint32_t node;
  };
  const Case cases[] = {
      {"ByCurrentNad", diag(ConfigRequest, {0x06, 0x06, 0xB2, 0, 0xFF, 0x7F, 0xFF, 0xFF}), seat_},
      {"SingleFrame", diag(SingleFrame, {0x05, 0x03, 0x22, 1, 2, 0xFF, 0xFF, 0xFF}), door_},
      {"FirstFrame", firstFrame(5), door_},
      // Assign NAD and its response address the node by its initial NAD.
      {"AssignNadByInitialNad",
       diag(ConfigRequest, {0x0B, 0x06, 0xB0, 0xFF, 0x7F, 0xFF, 0xFF, 0x09}), seat_},
      {"AssignNadResponse",
       diag(ConfigResponse, {0x0A, 0x01, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x3D), door_},
      {"AssignNadCurrentNadIsNotInitial",
       diag(ConfigRequest, {0x05, 0x06, 0xB0, 0xFF, 0x7F, 0xFF, 0xFF, 0x09}), 0},
      // The broadcast NAD addresses every node, so it names none of them.
      {"Broadcast", diag(ConfigRequest, {0x7F, 0x06, 0xB2, 0, 0xFF, 0x7F, 0xFF, 0xFF}), 0},
      {"UnknownNad", diag(SingleFrame, {0x33, 0x03, 0x22, 1, 2, 0xFF, 0xFF, 0xFF}), 0},
      {"OrdinaryFrameHasNone", status(), 0},
  };
  for (const Case& c : cases) {
    const Layer3Run out = run({c.input});
    ASSERT_EQ(out.result, 3) << c.name;
    EXPECT_EQ(out.records[1].node, c.node) << c.name;
  }
}

// Nodes and frames are looked up at the record's generation.
TEST_F(DecodeItemsTest, LooksUpAtTheRecordsGeneration) {
  ASSERT_EQ(addNadAssignment(db_, getNode(db_, door_), 0x15, 1), 1);
  ASSERT_EQ(addFrameIdAssignment(db_, getFrame(db_, status_), 0x11, 1), 1);
  Layer2Record before = diag(SingleFrame, {0x15, 0x03, 0x22, 1, 2, 0xFF, 0xFF, 0xFF});
  Layer2Record after = before;
  after.configGeneration = 1;
  Layer2Record oldId = status();
  oldId.configGeneration = 1;
  Layer2Record newId = record(0x11, {1, 2});
  newId.configGeneration = 1;
  const Layer3Run out = run({before, after, oldId, newId});
  ASSERT_EQ(out.result, 9);
  EXPECT_EQ(out.records[1].node, 0u);
  EXPECT_EQ(out.records[3].node, door_);
  EXPECT_EQ(out.records[5].frame, kNoFrame);
  EXPECT_EQ(out.records[7].frame, status_);
}

TEST_F(DecodeItemsTest, AnswersMinusOneWhenTheOutputIsFull) {
  EXPECT_EQ(run({}, 1).result, -1);
  EXPECT_EQ(run({status()}, 2).result, -1);
  EXPECT_EQ(run({status()}, 3).result, -1);  // the record after the last marker is opened too
  EXPECT_EQ(run({status()}, 4).result, 3);
  EXPECT_EQ(run({firstFrame(20)}, 3).result, -1);  // the closing marker of a broken PDU
}

// The host is asked before input records 255, 510, ...; a nonzero answer
// ends the run with -2.
TEST_F(DecodeItemsTest, PollsEvery255RecordsAndStopsWhenCancelled) {
  std::vector<Layer2Record> input(600, status());
  EXPECT_EQ(run(input).result, 1201);
  EXPECT_EQ(host_.polls(), 2u);
  host_.cancelAfterPolls(host_.polls() + 1);  // the second poll of the next run cancels
  EXPECT_EQ(run(input).result, -2);
  EXPECT_EQ(host_.polls(), 4u);
}

// Layer 3 allocates nothing: an exhausted host changes no result.
TEST_F(DecodeItemsTest, NeedsNoHostMemory) {
  host_.arena().failAllocation(host_.arena().allocations() + 1);
  EXPECT_EQ(run({firstFrame(20), consecutive(1), status()}).result, 5);
}

}  // namespace
}  // namespace lindec
