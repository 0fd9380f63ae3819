/*
 * Checks the parser that turns a line-based script of bus traffic into typed items, and the
 * messages it gives for bad lines. Good text is compared item by item, including the source line,
 * and each fault word is checked against a default set of faults with just its own change applied.
 * Bad lines are placed inside an otherwise good script, so the error must name the right line as
 * well as the reason. The parser returns false on failure and leaves the explanation in the error
 * string.
 */
#include "synth/frame_script.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lindec::synth {
namespace {

// Builds a frame without faults. The model is always passed in, so a case states the checksum
// model it expects instead of taking over a default.
FrameItem frame(uint8_t id, std::vector<uint8_t> data, ChecksumModel model) {
  FrameItem item;
  item.id = id;
  item.data = std::move(data);
  item.model = model;
  return item;
}

// Comments, blank lines, CRLF endings, letter case and both number forms,
// with line numbers counted across all of them.
TEST(FrameScriptParse, ReadsEveryKindOfLine) {
  const std::string text =
      "# door module traffic\n"
      "\n"
      "baud 10417.5\r\n"
      "gap 3.5   # wider gaps from here on\n"
      "frame 0x10 01 a2 FF\n"
      "FRAME 60 0x01 0xa\n"
      "frame 0x3B 01\n"
      "frame 0x3c 01 Enhanced\n"
      "frame 0x10 01 classic\n"
      "\t header 0x22\n"
      "bytes 55 aa\n"
      "idle 10.5\n"
      "dominant 0x10\n"
      "idle 4.5s\n"
      "dominant 1.25ms\n"
      "idle 300us\n";
  FrameScript script;
  std::string error;
  ASSERT_TRUE(parseFrameScript(text, "door.lin", &script, &error)) << error;
  FrameItem header;
  header.id = 0x22;
  header.hasResponse = false;
  BytesItem bytes;
  bytes.data = {0x55, 0xAA};
  // The first number is the source line, starting at 3 because the comment and the blank line
  // yield no item but are counted. A level's duration is held either in bits or in nanoseconds:
  // "dominant 0x10" is 16 bits with no time, whereas "idle 4.5s" is 0 bits and 4,500,000,000 ns.
  const std::vector<ScriptItem> expected = {
      {3, BaudItem{10417.5}},
      {4, GapItem{3.5}},
      {5, frame(0x10, {0x01, 0xA2, 0xFF}, ChecksumModel::Enhanced)},
      {6, frame(0x3C, {0x01, 0x0A}, ChecksumModel::Classic)},
      {7, frame(0x3B, {0x01}, ChecksumModel::Enhanced)},
      {8, frame(0x3C, {0x01}, ChecksumModel::Enhanced)},
      {9, frame(0x10, {0x01}, ChecksumModel::Classic)},
      {10, header},
      {11, bytes},
      {12, LevelItem{kRecessive, 10.5, std::nullopt}},
      {13, LevelItem{kDominant, 16, std::nullopt}},
      {14, LevelItem{kRecessive, 0, 4'500'000'000}},
      {15, LevelItem{kDominant, 0, 1'250'000}},
      {16, LevelItem{kRecessive, 0, 300'000}},
  };
  EXPECT_EQ(script.fileName, "door.lin");
  // Stops here on a different count, since the loop indexes both lists.
  ASSERT_EQ(script.items.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(script.items[i], expected[i]) << "item " << i << ", line " << expected[i].line;
}

// The default changes between 0x3B and 0x3C. The loop takes in the identifiers above the two
// diagnostic ones, 0x3C and 0x3D, as well.
TEST(FrameScriptParse, ReservedIdentifiersDefaultToClassicLikeTheDiagnosticOnes) {
  EXPECT_EQ(defaultChecksumModel(0x00), ChecksumModel::Enhanced);
  EXPECT_EQ(defaultChecksumModel(0x3B), ChecksumModel::Enhanced);
  for (uint8_t id = 0x3C; id <= kMaxFrameId; ++id)
    EXPECT_EQ(defaultChecksumModel(id), ChecksumModel::Classic) << int{id};
}

// Because the change is applied to default faults and the whole structure is compared, a word that
// also disturbs an unrelated field fails its case.
struct FaultCase {
  const char* line;
  std::function<void(FrameFaults&)> expect;  // applied to the healthy defaults
};

TEST(FrameScriptParse, ReadsEachFaultIntoTheItem) {
  using Kind = RateChange::Kind;
  // The parity words become a mask over the protected identifier: 0x40 flips P0, 0x80 flips P1,
  // and "bad" flips both with 0xC0. The first case has no fault word and so checks that the
  // defaults stay untouched.
  const FaultCase cases[] = {
      {"frame 0x10 01 02", [](FrameFaults&) {}},
      {"frame 0x10 01 02 checksum=0x12", [](FrameFaults& f) { f.checksum = 0x12; }},
      {"frame 0x10 01 02 checksum=255", [](FrameFaults& f) { f.checksum = 0xFF; }},
      {"frame 0x10 01 02 parity=bad", [](FrameFaults& f) { f.pidFlip = 0xC0; }},
      {"frame 0x10 01 02 parity=P0", [](FrameFaults& f) { f.pidFlip = 0x40; }},
      {"frame 0x10 01 02 parity=p1", [](FrameFaults& f) { f.pidFlip = 0x80; }},
      {"frame 0x10 01 02 sync=0x54", [](FrameFaults& f) { f.sync = 0x54; }},
      {"frame 0x10 01 02 truncate=0", [](FrameFaults& f) { f.truncate = 0; }},
      {"frame 0x10 01 02 truncate=2", [](FrameFaults& f) { f.truncate = 2; }},
      {"frame 0x10 01 02 NoChecksum", [](FrameFaults& f) { f.noChecksum = true; }},
      {"frame 0x10 01 02 stop=dominant@checksum stop=dominant@pid stop=dominant@1",
       [](FrameFaults& f) {
         // Positions come out in sending order, not in the order written. With two data bytes at 0
         // and 1, the checksum is position 2.
         f.dominantStops = {kPidByte, 1, 2};
       }},
      {"frame 0x10 01 02 truncate=1 stop=dominant@0",
       [](FrameFaults& f) {
         // The two words must agree: with one byte sent, position 0 is the only one left.
         f.truncate = 1;
         f.dominantStops = {0};
       }},
      {"frame 0x10 01 02 break=15 delimiter=0 space=1.5 interbyte=0.25 gap=0",
       [](FrameFaults& f) {
         f.breakBits = 15;
         // Zero is a valid length for the delimiter and the gap, unlike for the break.
         f.delimiterBits = 0;
         f.responseSpaceBits = 1.5;
         f.interByteBits = 0.25;
         f.gapBits = 0;
       }},
      {"frame 0x10 01 02 glitch=3.5:200 glitch=0:0x10",
       [](FrameFaults& f) {
         // Glitches keep the order in which they were written, and a width may be hexadecimal:
         // 0x10 is 16.
         f.glitches = {{3.5, 200}, {0, 16}};
       }},
      {"frame 0x10 01 02 baud=+2%",
       [=](FrameFaults& f) {
         f.baud = {{Kind::Percent, 2}};
       }},
      {"frame 0x10 01 02 baud=-1.5%",
       [=](FrameFaults& f) {
         f.baud = {{Kind::Percent, -1.5}};
       }},
      {"frame 0x10 01 02 baud=19000 responsebaud=3%",
       [=](FrameFaults& f) {
         // The percent sign alone decides the kind: 19000 is a rate of its own, 3% a change
         // relative to another rate. The plus sign is optional.
         f.baud = {{Kind::Absolute, 19000}};
         f.responseBaud = {{Kind::Percent, 3}};
       }},
      {"header 0x10 parity=bad stop=dominant@pid break=20 glitch=1:5 baud=+1% gap=9",
       [=](FrameFaults& f) {
         f.pidFlip = 0xC0;
         f.dominantStops = {kPidByte};
         f.breakBits = 20;
         f.glitches = {{1, 5}};
         f.baud = {{Kind::Percent, 1}};
         f.gapBits = 9;
       }},
      {"bytes 01 02 03 stop=dominant@2 interbyte=1",
       [](FrameFaults& f) {
         // Positions on a bytes line count from 0, so 2 is the last of three bytes.
         f.dominantStops = {2};
         f.interByteBits = 1;
       }},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.line);
    FrameScript script;
    std::string error;
    ASSERT_TRUE(parseFrameScript(c.line, "t.lin", &script, &error)) << error;
    ASSERT_EQ(script.items.size(), 1u);
    const ScriptItem& item = script.items[0];
    // Frames and headers share one item type, so only a bytes line needs the other branch. A line
    // parsed into some third type makes std::get throw, which fails the test.
    const FrameFaults& parsed = std::holds_alternative<BytesItem>(item.what)
                                    ? std::get<BytesItem>(item.what).faults
                                    : std::get<FrameItem>(item.what).faults;
    FrameFaults expected;
    c.expect(expected);
    EXPECT_EQ(parsed, expected);
  }
}

// The message is searched for as a part of the error, so a case may give just the telling piece of
// a longer text.
struct BadLine {
  const char* line;
  const char* message;  // what the error says after "door.lin:3: "
};

// Each bad line is the third of its script, after a comment and a good
// frame, so the line number is checked along with the message.
TEST(FrameScriptParse, RejectsMalformedLinesNamingFileAndLine) {
  // Some rejections depend on the rest of the line. With one data byte, stop=dominant@1 and
  // stop=dominant@checksum name the same position and count as duplicates; with truncate=1, only
  // position 0 can be named. The word written later is the one blamed in a conflict, so swapping
  // two words changes the message. The spelling of numbers matters too: 3C is no identifier
  // without 0x, and a bare data byte needs two digits. The words nan and inf are refused as
  // numbers, not as values out of range.
  const BadLine cases[] = {
      {"fram 0x10 01", "unknown keyword 'fram'"},
      {"frame", "'frame' needs a frame identifier"},
      {"frame 0x40 01", "frame identifier '0x40' out of range (0x00 to 0x3F)"},
      {"frame 64 01", "frame identifier '64' out of range"},
      {"frame 3C 01", "bad frame identifier '3C'"},
      {"frame 0x10 01 G2", "bad data byte 'G2'"},
      {"frame 0x10 1", "bad data byte '1'"},
      {"frame 0x10 0x100", "bad data byte '0x100'"},
      {"frame 0x10 01 1FF", "bad data byte '1FF'"},
      {"frame 0x10", "a frame carries 1 to 8 data bytes, not 0 (use 'header'"},
      {"frame 0x10 01 02 03 04 05 06 07 08 09", "1 to 8 data bytes, not 9"},
      {"frame 0x10 01 parity=maybe", "unknown fault 'parity=maybe'"},
      {"frame 0x10 01 jitter=3", "unknown fault 'jitter=3'"},
      {"frame 0x10 01 nochecksumm", "unknown fault 'nochecksumm'"},
      {"frame 0x10 01 parity", "'parity' needs a value"},
      {"frame 0x10 01 nochecksum=1", "'nochecksum=1' takes no value"},
      {"frame 0x10 01 space=1 space=2", "duplicate fault 'space=2'"},
      {"frame 0x10 01 classic classic", "duplicate fault 'classic'"},
      {"frame 0x10 01 glitch=1:5 glitch=1:5", "duplicate fault 'glitch=1:5'"},
      {"frame 0x10 01 stop=dominant@1 stop=dominant@checksum",
       "duplicate fault 'stop=dominant@checksum'"},
      {"frame 0x10 01 checksum=0x12 nochecksum", "'nochecksum' conflicts with 'checksum=0x12'"},
      {"frame 0x10 01 truncate=1 checksum=1", "'checksum=1' conflicts with 'truncate=1'"},
      {"frame 0x10 01 nochecksum truncate=0", "'truncate=0' conflicts with 'nochecksum'"},
      {"frame 0x10 01 classic enhanced", "'enhanced' conflicts with 'classic'"},
      {"frame 0x10 01 truncate=2", "'truncate=2' out of range (0 to 1, the number of data bytes)"},
      {"frame 0x10 01 02 truncate=1 stop=dominant@1",
       "'stop=dominant@1' out of range (0 to 0, the response bytes sent)"},
      {"frame 0x10 01 stop=dominant@2", "'stop=dominant@2' out of range (0 to 1,"},
      {"frame 0x10 01 nochecksum stop=dominant@checksum", "no checksum sent"},
      {"frame 0x10 01 stop=recessive@0", "unknown fault 'stop=recessive@0'"},
      {"frame 0x10 01 stop=dominant@x", "bad byte position in 'stop=dominant@x'"},
      {"frame 0x10 01 checksum=0x100", "'checksum=0x100' out of range (0x00 to 0xFF)"},
      {"frame 0x10 01 sync=five", "bad number in 'sync=five'"},
      {"frame 0x10 01 space=-1", "'space=-1' out of range (0 to 1000000)"},
      {"idle 5xs", "bad number in 'idle 5xs'"},
      {"dominant 20000s", "'dominant 20000s' out of range (0 to 10000)"},
      {"frame 0x10 01 interbyte=", "bad number in 'interbyte='"},
      {"frame 0x10 01 break=0", "'break=0': a break needs some length"},
      {"frame 0x10 01 baud=+60%", "'baud=+60%' out of range (-50 to 50)"},
      {"frame 0x10 01 baud=50", "'baud=50' out of range (100 to 1000000)"},
      {"frame 0x10 01 baud=fast", "bad number in 'baud=fast'"},
      {"frame 0x10 01 glitch=5", "'glitch=5': write glitch=POS:WIDTH"},
      {"frame 0x10 01 glitch=5:0", "'glitch=5:0': width out of range (1 to 1000000000 ns)"},
      {"frame 0x10 01 glitch=5:1.5", "bad width in 'glitch=5:1.5'"},
      {"frame 0x10 01 glitch=-1:5", "'glitch=-1:5' out of range"},
      {"frame 0x10 01 classic 02", "data byte '02' after the faults"},
      {"header 0x10 01", "a header sends no data bytes: '01'"},
      {"header 0x10 checksum=0x12", "'checksum=0x12' does not apply to a header"},
      {"header 0x10 stop=dominant@0", "'stop=dominant@0': no response bytes sent"},
      {"bytes", "'bytes' needs at least one byte"},
      {"bytes 01 parity=bad", "'parity=bad' does not apply to a bytes line"},
      {"bytes 01 stop=dominant@pid", "'stop=dominant@pid': no identifier sent"},
      {"baud", "'baud' takes one value"},
      {"baud 19200 20000", "'baud' takes one value"},
      {"baud fast", "bad number in 'baud fast'"},
      {"baud 99", "'baud 99' out of range (100 to 1000000)"},
      {"idle -1", "'idle -1' out of range (0 to 1000000)"},
      {"idle nan", "bad number in 'idle nan'"},
      {"dominant inf", "bad number in 'dominant inf'"},
      {"gap 1e7", "'gap 1e7' out of range"},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.line);
    FrameScript script;
    std::string error;
    // The good line after the bad one shows that the reported number is where the fault stands,
    // not where the script ends.
    const std::string text = std::string("# a comment\nframe 0x01 00\n") + c.line + "\nidle 1\n";
    EXPECT_FALSE(parseFrameScript(text, "door.lin", &script, &error));
    // Finding the prefix at position 0 means that the error starts with it; the search goes no
    // further.
    EXPECT_EQ(error.rfind("door.lin:3: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace lindec::synth
