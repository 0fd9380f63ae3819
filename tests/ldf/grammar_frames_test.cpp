// The frame sections: what Frames, Diagnostic_frames, Sporadic_frames and
// Event_triggered_frames store, their expected masks and warnings byte for
// byte, and memory exhaustion at every allocation of a parse.
//
// Nodes and signals the frames refer to are put into the database before
// the parse, as their own sections would leave them, so that the link pass
// that ends every parse adds no lines of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "ldf/database.h"
#include "ldf/database_lookup.h"
#include "ldf/parser.h"
#include "tests/ldf/reader_test_support.h"

namespace lindec {
namespace {

using testing_support::ReaderTest;

// A copy of one frame entry that can be compared and printed. The index means a signal in a frame
// with signal placements but another frame in an event-triggered one, where the offset stays 0.
struct Entry {
  uint32_t index;
  uint8_t bitOffset;
  // Memberwise equality is what lets whole vectors of entries be compared in one expectation.
  bool operator==(const Entry&) const = default;
};

// Used by the test library to show entries when a comparison fails. The offset is cast because a
// uint8_t would be streamed as a character, not as a number.
std::ostream& operator<<(std::ostream& out, const Entry& entry) {
  return out << "{" << entry.index << ", " << int(entry.bitOffset) << "}";
}

// Returns the entries in stored order, as values, so the result stays usable even if the frame's
// own storage moves later.
std::vector<Entry> entriesOf(const LdfFrame& frame) {
  std::vector<Entry> entries;
  for (uint32_t i = 0; i < size(&frame.entries); ++i) {
    const auto* entry = elementAt<FrameEntry>(&frame.entries, i);
    entries.push_back({entry->index, entry->bitOffset});
  }
  return entries;
}

std::vector<int> idsOf(const LdfFrame& frame) {
  std::vector<int> ids;
  for (uint32_t i = 0; i < size(&frame.idAssignments); ++i) {
    const auto* id = elementAt<FrameIdAssignment>(&frame.idAssignments, i);
    // A parse gives an identifier without limiting its time, so both bounds are expected to be 0;
    // each test that asks for the identifiers checks this along the way.
    EXPECT_EQ(id->from, 0u);
    EXPECT_EQ(id->until, 0u);
    ids.push_back(id->id);
  }
  return ids;
}

// Holds the database that a test fills by hand and then parses into. Expected log lines are built
// with at(), which depends on the path and header length that parse() records, so parse() has to
// come first.
class FramesGrammarTest : public ReaderTest {
 protected:
  void SetUp() override {
    // The base has to run first, because the database takes its owner from the decoder.
    ReaderTest::SetUp();
    ASSERT_EQ(initDatabase(&database_, ownerOf(&decoder_), nullptr), 1);
    // A publisher of this name in the text stands for the master and is stored as kMasterNode, so
    // no node record is needed for it.
    copyName(database_.masterName, "Gateway");
    door_ = defineNode("Door");
    for (const char* name : {"Lock", "Window", "Mirror", "Req0", "Req1"})
      defineSignal(name);
  }

  // A slave with its attributes, of protocol 2.1.
  uint32_t defineNode(const char* name) {
    uint32_t index = 0;
    // An existing name gives back its record, so a repeated call overwrites the attributes and
    // adds no second node.
    EXPECT_EQ(findOrAddNode(&database_, name, &index), 1);
    getNode(&database_, index)->state = Defined;
    getNode(&database_, index)->protocolVersion = {2, 1};
    return index;
  }
  // A defined signal; frames of other publishers would draw a mismatch line.
  uint32_t defineSignal(const char* name, uint32_t publisher = kMasterNode) {
    uint32_t index = 0;
    EXPECT_EQ(findOrAddSignal(&database_, name, &index), 1);
    getSignal(&database_, index)->flags = SignalDefined;
    getSignal(&database_, index)->publisher = publisher;
    return index;
  }

  // Parses the header, a language version ("" for none) and `sections`.
  int parse(const std::string& language, const std::string& sections) {
    std::string text = "LIN_description_file;\n";
    if (!language.empty()) text += "LIN_language_version = \"" + language + "\";\n";
    header_lines_ = language.empty() ? 1 : 2;
    EXPECT_EQ(openText(text + sections), 1);
    // Log lines quote the name under which the reader opened the file, so it is taken from the
    // reader once the text is open.
    path_ = reader_.fileName;
    return parseLdf(&reader_, &database_);
  }
  const std::vector<std::string>& log() { return host_.log(); }
  // The location prefix of line `line` of `sections`.
  std::string at(unsigned line, unsigned column) {
    char prefix[400];
    std::snprintf(prefix, sizeof prefix, "(%s, %3u.%02u)", path_.c_str(), line + header_lines_,
                  column);
    return prefix;
  }

  uint32_t frameIndex(const char* name) {
    // Starts at a number that no frame has, so a failed lookup cannot pass for frame 0.
    uint32_t index = UINT32_MAX;
    EXPECT_EQ(findFrame(&database_, name, &index), 1) << name;
    return index;
  }
  // Looks the name up anew on each call. The reference is good only until the frame array grows or
  // the database is initialised again.
  const LdfFrame& frame(const char* name) { return *getFrame(&database_, frameIndex(name)); }
  uint32_t signal(const char* name) {
    uint32_t index = UINT32_MAX;
    EXPECT_EQ(findSignal(&database_, name, &index), 1) << name;
    return index;
  }

  LdfDatabase database_{};
  // Index of the slave Door in the database made by SetUp; it means nothing in one that a test
  // initialises again.
  uint32_t door_ = 0;
  unsigned header_lines_ = 1;
  std::string path_;
};

TEST_F(FramesGrammarTest, AnUnconditionalFrameKeepsItsIdentifierPublisherSizeAndSignals) {
  // DoorStatus is published by Door, so its signals must be too; with the master as their
  // publisher the link pass would report a mismatch and the log would not stay empty.
  defineSignal("DoorLock", door_);
  defineSignal("DoorWindow", door_);
  ASSERT_EQ(parse("2.1",
                  "Frames {\n"
                  "  DoorStatus : 0x10, Door, 4 { DoorLock, 0; DoorWindow, 8; }\n"
                  "  Command : 17, Gateway, 1 { Lock, 0; }\n"
                  "  Empty : 0x3F, Gateway, 8 { }\n"
                  "}\n"),
            1);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // log.
  EXPECT_TRUE(log().empty()) << log().front();

  const LdfFrame& status = frame("DoorStatus");
  EXPECT_EQ(status.defined, 1);
  EXPECT_EQ(status.kind, Unconditional);
  EXPECT_EQ(status.checksumModel, ChecksumEnhanced);
  EXPECT_EQ(status.length, 4);
  EXPECT_EQ(status.publisher, door_);
  EXPECT_EQ(idsOf(status), std::vector<int>{0x10});
  // Signals are stored by index, in the order of the text, each with its bit offset in the frame.
  EXPECT_EQ(entriesOf(status),
            (std::vector<Entry>{{signal("DoorLock"), 0}, {signal("DoorWindow"), 8}}));

  const LdfFrame& command = frame("Command");
  EXPECT_EQ(command.publisher, kMasterNode);
  // Identifiers may be written in decimal or hexadecimal; 17 is stored just as 0x11 would be.
  EXPECT_EQ(idsOf(command), std::vector<int>{17});
  EXPECT_EQ(command.length, 1);
  // An empty pair of braces still completes the definition. Its identifier 0x3F is the largest
  // that fits six bits and draws no warning.
  EXPECT_EQ(frame("Empty").defined, 1);
  EXPECT_TRUE(entriesOf(frame("Empty")).empty());
}

TEST_F(FramesGrammarTest, BelowLanguage21AnOmittedSizeFollowsFromTheIdentifier) {
  struct Case {
    const char* name;
    const char* id;
    uint8_t length;
  };
  // The identifier's range decides: 0x00 to 0x1F gives 2 bytes, 0x20 to 0x2F gives 4 and 0x30 to
  // 0x3F gives 8, and the cases sit at the ends of these ranges. The stored identifier counts, not
  // the written one, so 0x40 is cut to 0 and gives 2.
  const Case cases[] = {{"F00", "0x00", 2}, {"F1F", "0x1F", 2}, {"F20", "0x20", 4},
                        {"F25", "0x25", 4}, {"F2F", "0x2F", 4}, {"F30", "0x30", 8},
                        {"F3F", "63", 8},   {"F64", "0x40", 2}};  // overflows to 0x00
  // A file without a language version is treated like the older versions here, so it may leave out
  // the size as well.
  for (const char* language : {"2.0", "1.3", ""}) {
    SCOPED_TRACE(language);
    // Each round needs a new reader and an empty database. Init clears the master name and drops
    // the signals, so both are entered again afterwards.
    closeReader(&reader_);
    ASSERT_EQ(initDatabase(&database_, ownerOf(&decoder_), nullptr), 1);
    copyName(database_.masterName, "Gateway");
    defineSignal("Lock");
    std::string frames = "Frames {\n";
    for (const Case& c : cases)
      frames += std::string(c.name) + " : " + c.id + ", Gateway { }\n";
    // A written size takes precedence: identifier 0x30 alone would give 8 bytes, but 3 is stored.
    frames += "Sized : 0x30, Gateway, 3 { Lock, 4; }\n}\n";
    ASSERT_EQ(parse(language, frames), 1);
    for (const Case& c : cases)
      EXPECT_EQ(frame(c.name).length, c.length) << c.name;
    EXPECT_EQ(frame("F30").defined, 1);
    EXPECT_EQ(frame("Sized").length, 3);
    EXPECT_EQ(entriesOf(frame("Sized")), (std::vector<Entry>{{signal("Lock"), 4}}));
  }
}

// From language version 2.1 the size is required: the '{' is unexpected,
// the frame's block is skipped and the frame stays undefined.
TEST_F(FramesGrammarTest, FromLanguage21AnOmittedSizeIsRejectedAtTheBrace) {
  ASSERT_EQ(parse("2.1",
                  "Frames {\n"
                  "  F1 : 0x25, Gateway { Lock, 0; }\n"
                  "  F2 : 0x26, Gateway, 2 { }\n"
                  "}\n"),
            1);
  // The first two lines carry positions, the '{' at column 22 and the closing '}' at column 33.
  // The last has none, as it comes from the link pass, which looks at finished records and no
  // longer at the text.
  EXPECT_EQ(log(), (std::vector<std::string>{
                       at(2, 22) + " ERROR: expected token ',' in 'FRAMEDEF' context, but found "
                                   "'{'!",
                       at(2, 33) + " INFO: tokens skipped till token '}', context is now 'FRAMES'.",
                       "ERROR: frame 'F1' is not properly defined!",
                   }));
  // The record exists because the name was read before the error; only its completion is lacking.
  EXPECT_EQ(frame("F1").defined, 0);
  // Recovery ended at the closing brace of F1 itself, so the next definition is read normally.
  EXPECT_EQ(frame("F2").defined, 1);
  EXPECT_EQ(frame("F2").length, 2);
}

// Each rule's expected mask shows in the message for a token it does not
// take; the link lines that follow are not the point here.
TEST_F(FramesGrammarTest, RejectedTokensNameTheExpectedKindsOfTheirContext) {
  struct Case {
    const char* language;
    const char* sections;
    const char* message;
  };
  // Each text is correct up to one token, so the first new log line is about that token. The
  // version matters where the grammars part: after the publisher 2.0 takes '{' or ',', and its
  // event-triggered frames go straight to the identifier, while 2.1 wants a table name first. A
  // plain decimal such as 5 fits two token kinds, and the message names both.
  const Case cases[] = {
      {"2.1", "Frames { 0x10 : }",
       " ERROR: expected 'FRAMES' context, but found 'hexnumber' '0x10'!"},
      {"2.1", "Frames { F1 0x10 }",
       " ERROR: expected token ':' in 'FRAMEDEF' context, but found 'hexnumber' '0x10'!"},
      {"2.1", "Frames { F1 : Door }",
       " ERROR: expected token 'number', 'hexnumber' in 'FRAMEDEF' context, but found "
       "'identifier' 'Door'!"},
      {"2.1", "Frames { F1 : 0x10 Door }",
       " ERROR: expected token ',' in 'FRAMEDEF' context, but found 'identifier' 'Door'!"},
      {"2.1", "Frames { F1 : 0x10, 5 }",
       " ERROR: expected token 'identifier' in 'FRAMEDEF' context, but found 'number', 'float' "
       "'5'!"},
      {"2.0", "Frames { F1 : 0x10, Door; }",
       " ERROR: expected token '{', ',' in 'FRAMEDEF' context, but found ';'!"},
      {"2.1", "Frames { F1 : 0x10, Door, 2, }",
       " ERROR: expected token '{' in 'FRAMEDEF' context, but found ','!"},
      {"2.1", "Frames { F1 : 0x10, Door, 2 { 7 } }",
       " ERROR: expected 'FRAMEDEF' context, but found 'number', 'float' '7'!"},
      {"2.1", "Frames { F1 : 0x10, Door, 2 { Lock 0; } }",
       " ERROR: expected token ',' in 'FRAMEDEF_INCLUDEDSIGNALS' context, but found 'number', "
       "'float' '0'!"},
      {"2.1", "Frames { F1 : 0x10, Door, 2 { Lock, 0 } }",
       " ERROR: expected token ';' in 'FRAMEDEF_INCLUDEDSIGNALS' context, but found '}'!"},
      {"2.1", "Diagnostic_frames { D1 : 0x3C, 8 { } }",
       " ERROR: expected token '{' in 'DIAGNOSTICFRAMEDEF' context, but found ','!"},
      {"2.1", "Diagnostic_frames { D1 : 0x3C { Req0 } }",
       " ERROR: expected token ',' in 'DIAGNOSTICFRAMEDEF_INCLUDEDSIGNALS' context, but found "
       "'}'!"},
      {"2.1", "Sporadic_frames { SP1 : 0x10; }",
       " ERROR: expected token 'identifier' in 'SPORADICFRAMEDEF' context, but found "
       "'hexnumber' '0x10'!"},
      {"2.1", "Sporadic_frames { SP1 : F1 F2; }",
       " ERROR: expected token ';', ',' in 'SPORADICFRAMEDEF' context, but found 'identifier' "
       "'F2'!"},
      {"2.1", "Event_triggered_frames { ET1 : 0x3A, F1; }",
       " ERROR: expected token 'identifier' in 'EVENTTRIGGEREDFRAMEDEF' context, but found "
       "'hexnumber' '0x3A'!"},
      {"2.0", "Event_triggered_frames { ET1 : Table, 0x3A; }",
       " ERROR: expected token 'number', 'hexnumber' in 'EVENTTRIGGEREDFRAMEDEF' context, but "
       "found 'identifier' 'Table'!"},
      {"2.1", "Event_triggered_frames { ET1 : Table 0x3A; }",
       " ERROR: expected token ',' in 'EVENTTRIGGEREDFRAMEDEF' context, but found 'hexnumber' "
       "'0x3A'!"},
      {"2.0", "Event_triggered_frames { ET1 : 0x3A F1; }",
       " ERROR: expected token ';', ',' in 'EVENTTRIGGEREDFRAMEDEF' context, but found "
       "'identifier' 'F1'!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sections);
    closeReader(&reader_);
    ASSERT_EQ(initDatabase(&database_, ownerOf(&decoder_), nullptr), 1);
    // Several cases name Door as publisher; giving the master that name resolves it without
    // defining a node.
    copyName(database_.masterName, "Door");
    // The log goes on growing from case to case, so this count is the position of the first line
    // the coming parse adds.
    const size_t before = log().size();
    ASSERT_EQ(parse(c.language, c.sections), 1);
    // Without a new line the access below would run past the end of the log.
    ASSERT_GT(log().size(), before);
    const std::string& line = log()[before];
    ASSERT_GT(line.find(')'), 0u);
    // The position prefix ends at the first ')'; what follows it is compared, so the cases need
    // not state a path, line or column.
    EXPECT_EQ(line.substr(line.find(')') + 1), c.message);
  }
}

// The text of a diagnostic frame gives no publisher, size or checksum, so the parser has to supply
// these fixed values itself.
TEST_F(FramesGrammarTest, DiagnosticFramesAreClassicAndEightBytesLong) {
  ASSERT_EQ(parse("2.1",
                  "Diagnostic_frames {\n"
                  "  MasterReq : 0x3C { Req0, 0; Req1, 8; }\n"
                  "  SlaveResp : 61 { }\n"
                  "}\n"),
            1);
  EXPECT_TRUE(log().empty()) << log().front();
  for (const char* name : {"MasterReq", "SlaveResp"}) {
    const LdfFrame& diagnostic = frame(name);
    EXPECT_EQ(diagnostic.defined, 1) << name;
    EXPECT_EQ(diagnostic.kind, Diagnostic) << name;
    EXPECT_EQ(diagnostic.checksumModel, ChecksumClassic) << name;
    EXPECT_EQ(diagnostic.length, 8) << name;
    // The response is given the master as publisher just like the request.
    EXPECT_EQ(diagnostic.publisher, kMasterNode) << name;
  }
  EXPECT_EQ(idsOf(frame("MasterReq")), std::vector<int>{0x3C});
  // The text says 61, which is 0x3D.
  EXPECT_EQ(idsOf(frame("SlaveResp")), std::vector<int>{0x3D});
  EXPECT_EQ(entriesOf(frame("MasterReq")),
            (std::vector<Entry>{{signal("Req0"), 0}, {signal("Req1"), 8}}));
}

TEST_F(FramesGrammarTest, OutOfRangeValuesWarnAndKeepTheirLowBits) {
  ASSERT_EQ(parse("2.1",
                  "Frames {\n"
                  "  F64 : 64, Gateway, 300 { Lock, 256; Window, -1; }\n"
                  "  Fneg : -1, Gateway, 255 { Mirror, 255; }\n"
                  "}\n"
                  "Diagnostic_frames { D : 0x7D { } }\n"),
            1);
  // Builds the expected ending from the token as written, sign and hexadecimal prefix included,
  // and the width of its field.
  auto warning = [](const char* token, int bits) {
    return std::string(" WARNING: token '") + token + "' overflows, only " + std::to_string(bits) +
           " bit values are allowed!";
  };
  // Identifiers are limited to 6 bits, sizes and offsets to 8. The size 255 and the offset 255 fit
  // and are not listed. Neither is the offset -1, although the same -1 as an identifier draws a
  // warning.
  EXPECT_EQ(log(), (std::vector<std::string>{
                       at(2, 9) + warning("64", 6),
                       at(2, 22) + warning("300", 8),
                       at(2, 34) + warning("256", 8),
                       at(3, 10) + warning("-1", 6),
                       at(5, 25) + warning("0x7D", 6),
                   }));
  // 64 is 0x40, whose low six bits are 0.
  EXPECT_EQ(idsOf(frame("F64")), std::vector<int>{0});
  // 300 - 256 = 44.
  EXPECT_EQ(frame("F64").length, 44);
  // 256 is cut to 0, and -1 becomes 0xFF, its low eight bits.
  EXPECT_EQ(entriesOf(frame("F64")),
            (std::vector<Entry>{{signal("Lock"), 0}, {signal("Window"), 0xFF}}));
  // The low six bits of -1 are all set, which gives 0x3F.
  EXPECT_EQ(idsOf(frame("Fneg")), std::vector<int>{0x3F});
  EXPECT_EQ(frame("Fneg").length, 255);
  // 0x7D - 0x40 = 0x3D.
  EXPECT_EQ(idsOf(frame("D")), std::vector<int>{0x3D});
}

// A name is defined once across Frames, Diagnostic_frames and
// Event_triggered_frames; a second definition is skipped whole.
TEST_F(FramesGrammarTest, ASecondDefinitionIsSkippedAndTheFirstStays) {
  ASSERT_EQ(parse("2.1",
                  "Frames {\n"
                  "  F1 : 0x10, Gateway, 2 { Lock, 0; }\n"
                  "  F1 : 0x11, Door, 4 { Window, 0; }\n"
                  "  F2 : 0x12, Gateway, 1 { }\n"
                  "}\n"
                  "Diagnostic_frames { F2 : 0x3C { Req0, 0; } }\n"
                  "Event_triggered_frames { F1 : T, 0x3A, F2; }\n"),
            1);
  // Each warning stands at the repeated name and each information line where skipping stopped.
  // That is the '}' of the block for the first two, but the ';' for the event-triggered frame,
  // which has no block.
  EXPECT_EQ(log(), (std::vector<std::string>{
                       at(3, 3) + " WARNING: frame 'F1' already exist in namespace for frames => "
                                  "skipped!",
                       at(3, 35) + " INFO: tokens skipped till token '}', context is now 'FRAMES'.",
                       at(6, 21) + " WARNING: frame 'F2' already exist in namespace for frames => "
                                   "skipped!",
                       at(6, 42) + " INFO: tokens skipped till token '}', context is now "
                                   "'DIAGNOSTIC_FRAMES'.",
                       at(7, 26) + " WARNING: frame 'F1' already exist in namespace for frames => "
                                   "skipped!",
                       at(7, 42) + " INFO: tokens skipped till token ';', context is now "
                                   "'EVENTTRIGGERED_FRAMES'.",
                   }));
  const LdfFrame& first = frame("F1");
  EXPECT_EQ(first.kind, Unconditional);
  // Nothing of the second definition came through: neither 0x11 nor Door, the size 4 or the signal
  // Window.
  EXPECT_EQ(idsOf(first), std::vector<int>{0x10});
  EXPECT_EQ(first.length, 2);
  EXPECT_EQ(first.publisher, kMasterNode);
  EXPECT_EQ(entriesOf(first), (std::vector<Entry>{{signal("Lock"), 0}}));
  // The diagnostic section met this name second, so it could not turn the frame into a diagnostic
  // one.
  EXPECT_EQ(frame("F2").kind, Unconditional);
  EXPECT_EQ(frame("F2").length, 1);
  // The three skipped definitions added no record of their own.
  EXPECT_EQ(size(&database_.frames), 2u);
}

// A definition whose block was closed by error recovery leaves the frame
// undefined; a later definition of the name starts from an empty frame
// rather than adding to what the broken one left.
TEST_F(FramesGrammarTest, ADefinitionAfterABrokenOneStartsAfresh) {
  // The ';' after "Lock, 0" is left out, so the first '}' is an error and closes the block by
  // recovery.
  ASSERT_EQ(parse("2.1",
                  "Frames {\n"
                  "  F1 : 0x10, Door, 4 { Lock, 0 }\n"
                  "  F1 : 0x11, Gateway, 2 { Window, 3; }\n"
                  "}\n"),
            1);
  // There is no "already exist" warning among them: a name is taken only once its frame is
  // defined, and the broken attempt did not get that far.
  ASSERT_EQ(log().size(), 2u) << log().back();  // the error and where reading went on
  const LdfFrame& f1 = frame("F1");
  EXPECT_EQ(f1.defined, 1);
  // A single identifier shows the fresh start; otherwise 0x10 would still stand in the list beside
  // it.
  EXPECT_EQ(idsOf(f1), std::vector<int>{0x11});
  EXPECT_EQ(f1.publisher, kMasterNode);
  EXPECT_EQ(f1.length, 2);
  // Lock had been placed by the broken definition before it failed and must be gone too.
  EXPECT_EQ(entriesOf(f1), (std::vector<Entry>{{signal("Window"), 3}}));
}

TEST_F(FramesGrammarTest, SporadicListsMarkTheirFramesAndMakeNoRecordOfTheirOwn) {
  // One sporadic list stands before the frames it names and two behind them, since marking a frame
  // and defining it give different results depending on which comes last.
  ASSERT_EQ(parse("2.1",
                  "Sporadic_frames { Early : Later; }\n"
                  "Frames {\n"
                  "  F1 : 0x10, Gateway, 2 { Lock, 0; }\n"
                  "  F2 : 0x11, Gateway, 2 { }\n"
                  "  Later : 0x12, Gateway, 2 { }\n"
                  "}\n"
                  "Diagnostic_frames { Req : 0x3C { } }\n"
                  "Event_triggered_frames { ET : T, 0x3A, F1; }\n"
                  "Sporadic_frames {\n"
                  "  SP1 : F1, F2;\n"
                  "  SP2 : Missing, ET, Req;\n"
                  "}\n"),
            1);
  // The link pass reports the one name that no section defines; listing ET and Req draws no
  // message.
  EXPECT_EQ(log(), std::vector<std::string>{"ERROR: frame 'Missing' is not properly defined!"});
  EXPECT_EQ(frame("F1").kind, Sporadic);
  EXPECT_EQ(frame("F2").kind, Sporadic);
  EXPECT_EQ(frame("F1").defined, 1);
  // Being listed changes the kind and leaves the signals and the rest of the definition as they
  // were.
  EXPECT_EQ(entriesOf(frame("F1")), (std::vector<Entry>{{signal("Lock"), 0}}));
  // Listed before its definition: the definition makes it unconditional.
  EXPECT_EQ(frame("Later").kind, Unconditional);
  // Naming an unknown frame creates a record, marked sporadic but undefined.
  EXPECT_EQ(frame("Missing").kind, Sporadic);
  EXPECT_EQ(frame("Missing").defined, 0);
  // Frames whose entries are no signal placements keep their kind.
  EXPECT_EQ(frame("ET").kind, EventTriggered);
  EXPECT_EQ(frame("Req").kind, Diagnostic);
  // The names of the lists are read and dropped. The lookup is called directly because
  // frameIndex() would count a missing name as a failure.
  uint32_t none = 0;
  for (const char* name : {"Early", "SP1", "SP2"})
    EXPECT_EQ(findFrame(&database_, name, &none), 0);
}

// The 2.0 form has no schedule table; both forms make the same record.
TEST_F(FramesGrammarTest, EventTriggeredFramesOfBothFormsGiveTheSameRecord) {
  struct Form {
    const char* language;
    const char* table;
  };
  for (const Form& form : {Form{"2.0", ""}, Form{"2.1", "Collision, "}}) {
    SCOPED_TRACE(form.language);
    closeReader(&reader_);
    // Both rounds write to the same log, so the comparison further down starts at this position.
    const size_t before = log().size();
    ASSERT_EQ(initDatabase(&database_, ownerOf(&decoder_), nullptr), 1);
    copyName(database_.masterName, "Gateway");
    defineSignal("Lock");
    const std::string table = form.table;
    std::string sections = "Event_triggered_frames {\n";
    // This gives "ET1 : 0x3A, F1, Unknown;" for 2.0 and "ET1 : Collision, 0x3A, F1, Unknown;" for
    // 2.1.
    sections += "  ET1 : " + table + "0x3A, F1, Unknown;\n";
    sections += "  ET2 : " + table + "59;\n";
    // F1 is defined after the frame that refers to it, so its length is still unknown while ET1 is
    // read and can be taken over only at the end of the parse.
    sections += "}\nFrames { F1 : 0x10, Gateway, 2 { Lock, 0; } }\n";
    ASSERT_EQ(parse(form.language, sections), 1);
    // Unknown draws two lines, one for being undefined and one for not matching the length or
    // checksum of ET1.
    EXPECT_EQ(std::vector<std::string>(log().begin() + before, log().end()),
              (std::vector<std::string>{
                  "ERROR: frame 'Unknown' is not properly defined!",
                  "ERROR: frame 'Unknown' can't be added to event triggered frame 'ET1'. Either "
                  "length or checksum type does NOT match!",
              }));
    const LdfFrame& et1 = frame("ET1");
    EXPECT_EQ(et1.defined, 1);
    EXPECT_EQ(et1.kind, EventTriggered);
    EXPECT_EQ(et1.publisher, kMasterNode);
    EXPECT_EQ(idsOf(et1), std::vector<int>{0x3A});
    // These are frame indices with an offset of 0. Unknown stays in the list in spite of both
    // messages about it.
    EXPECT_EQ(entriesOf(et1),
              (std::vector<Entry>{{frameIndex("F1"), 0}, {frameIndex("Unknown"), 0}}));
    // The text gives ET1 no size; 2 is the length of F1.
    EXPECT_EQ(et1.length, 2);
    EXPECT_EQ(et1.checksumModel, ChecksumEnhanced);
    // Without associated frames: defined, nothing to take a length from.
    const LdfFrame& et2 = frame("ET2");
    EXPECT_EQ(et2.defined, 1);
    EXPECT_EQ(idsOf(et2), std::vector<int>{59});
    EXPECT_TRUE(entriesOf(et2).empty());
    EXPECT_EQ(et2.length, 0);
    EXPECT_EQ(frame("Unknown").defined, 0);
    // Being named here leaves the kind unset, unlike in a sporadic list, which marks the frames it
    // names.
    EXPECT_EQ(frame("Unknown").kind, FrameKindUnset);
  }
}

// Naming more frames than the frame array holds moves every frame record
// while the event-triggered frame is being read.
TEST_F(FramesGrammarTest, AnEventTriggeredFrameSurvivesTheFramesArrayGrowing) {
  std::string list;
  // Six more names than the initial capacity, with ET itself on top, force the array to grow at
  // least once.
  const uint32_t kNamed = kInitialFrames + 6;
  for (uint32_t i = 0; i < kNamed; ++i)
    list += ", A" + std::to_string(i);
  ASSERT_EQ(parse("2.1", "Event_triggered_frames { ET : T, 0x3A" + list + "; }\n"), 1);
  const LdfFrame& et = frame("ET");
  EXPECT_EQ(et.defined, 1);
  // A pointer to the record kept across the growth would refer to the old storage; identifier,
  // entries and the defined mark all have to be in the moved record.
  EXPECT_EQ(idsOf(et), std::vector<int>{0x3A});
  ASSERT_EQ(size(&et.entries), kNamed);
  // The last name was added after the growth, so its index shows that the list and the array still
  // agree.
  EXPECT_EQ(entriesOf(et).back().index, frameIndex(("A" + std::to_string(kNamed - 1)).c_str()));
  EXPECT_EQ(log().size(), kNamed);  // each named frame stays undefined
}

// Every allocation a frame parse makes may fail: the parse then ends with
// DataMemory at once, otherwise it completes.
TEST(FramesGrammarMemory, EveryFailedAllocationEndsTheParseWithDataMemory) {
  // Uses the four frame sections and names nodes, signals and frames that do not exist yet, so
  // that both creating records and filling their lists is hit by the faults.
  const std::string text =
      "LIN_description_file;\n"
      "LIN_language_version = \"2.0\";\n"
      "Frames { F1 : 0x10, Door { Lock, 0; Window, 8; } F2 : 0x11, Gateway, 2 { Lock, 0; } }\n"
      "Diagnostic_frames { Req : 0x3C { Req0, 0; } }\n"
      "Sporadic_frames { SP : F2, F3; }\n"
      "Event_triggered_frames { ET : 0x3A, F1, F4; }\n";
  testing_support::ScratchDir dir;
  const std::string path = dir.write("memory.ldf", text);
  for (bool fromThenOn : {false, true}) {
    bool completed = false;
    // Fails the first allocation of the parse, then the second and so on, until a round ends
    // before reaching its fault; by then each allocation has had its turn.
    for (uint64_t n = 1; !completed; ++n) {
      SCOPED_TRACE(testing::Message() << "allocation " << n << (fromThenOn ? " on" : " once"));
      // A new host in each round keeps the allocation numbers comparable, so that rounds differ
      // only in the fault.
      host::Host host;
      LinDecoder decoder{};
      ASSERT_EQ(initDecoder(&decoder, host.proto()), 1);
      LdfDatabase database{};
      ASSERT_EQ(initDatabase(&database, ownerOf(&decoder), nullptr), 1);
      LdfReader reader{};
      // Opened before the fault is armed, so that only allocations made by the parse can fail.
      ASSERT_EQ(openReader(&reader, &decoder.log, path.c_str(), kReadBufferSize), 1);
      // Faults are numbered from the start of the host: after 12 allocations, n = 1 makes the 13th
      // fail.
      uint64_t fault = host.arena().allocations() + n;
      if (fromThenOn) {
        host.arena().failFrom(fault);
      } else {
        host.arena().failAllocation(fault);
      }
      int parsed = parseLdf(&reader, &database);
      // Tells whether the parse got as far as the armed allocation.
      bool faulted = host.arena().allocations() >= fault;
      if (parsed == 1) {
        EXPECT_EQ(reader.status, ReaderStatus::EndOfFile);
        // Success ends the loop only if the fault was not reached; a parse that succeeds in spite
        // of it goes on to the next number.
        completed = !faulted;
      } else {
        // A parse that fails without having met the fault would have failed for some other reason.
        EXPECT_TRUE(faulted);
        EXPECT_EQ(reader.status, ReaderStatus::DataMemory);
      }
      // Stops the test if no round ever completes, where the loop would otherwise run on.
      ASSERT_LT(n, 1000u);
      closeReader(&reader);
    }
  }
}

}  // namespace
}  // namespace lindec
