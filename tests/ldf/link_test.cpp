// The link pass on databases filled directly: each pass's messages byte for
// byte and in pass order, the classic-checksum rule, event-triggered
// inheritance, and the working stack failing.
#include "ldf/link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ldf/database.h"
#include "ldf/database_assignments.h"
#include "ldf/database_lookup.h"
#include "ldf/parser.h"
#include "tests/ldf/reader_test_support.h"

namespace lindec {
namespace {

using testing_support::ReaderTest;

// Builds databases record by record, runs the link pass over them and compares the log, the
// checksum models and the frame lengths it leaves. The helpers return the index of the record they
// made, and later records refer to earlier ones by that index, so the order of the calls matters.
// Broken input is reported in the log while the link still returns 1; it returns 0 when its
// working stack cannot be allocated or grown. The log runs on when a test starts a new database,
// so looping tests compare against a size noted before the link. The last two tests reach the link
// through the parser instead.
constexpr LinVersion kProtocol13 = {1, 3};
constexpr LinVersion kProtocol20 = {2, 0};
constexpr LinVersion kProtocol21 = {2, 1};
// A version that was never read, or whose text was no version.
constexpr LinVersion kUnknown = {0, 0};

class LinkTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    fresh();
  }

  // Starts over with an empty database whose master is "Gateway".
  void fresh() {
    db_ = LdfDatabase{};
    ASSERT_EQ(initDatabase(&db_, ownerOf(&decoder_), nullptr), 1);
    copyName(db_.masterName, "Gateway");
    // Version 2.1 keeps the rule for 1.x files out of play, so a test that wants a classic
    // checksum from the file has to set the version itself.
    db_.protocolVersion = kProtocol21;
    // The link reads compositeFound from here, so a value set for an earlier case must not carry
    // over.
    parser_ = ParserState{};
  }

  uint32_t node(const char* name, uint8_t state = Defined, LinVersion protocol = kProtocol21,
                uint32_t composite = kMasterNode) {
    uint32_t index = 0;
    EXPECT_EQ(findOrAddNode(&db_, name, &index), 1);
    LdfNode* record = getNode(&db_, index);
    // The state is set apart from the version: a NamedOnly node can carry a 1.3 protocol and still
    // must not count as a 1.3 slave.
    record->state = state;
    record->protocolVersion = protocol;
    record->compositeNode = composite;
    return index;
  }
  uint32_t signal(const char* name, uint32_t publisher, std::vector<uint32_t> subscribers = {},
                  bool defined = true) {
    uint32_t index = 0;
    EXPECT_EQ(findOrAddSignal(&db_, name, &index), 1);
    LdfSignal* record = getSignal(&db_, index);
    // Without the flag the signal is a record known by name alone, which the signal pass reports
    // and the checksum rule passes over.
    record->flags = defined ? SignalDefined : 0;
    record->publisher = publisher;
    for (uint32_t subscriber : subscribers) {
      EXPECT_EQ(appendCopy(&record->subscribers, &subscriber, 1), 1);
    }
    return index;
  }
  // Entries are signals, or associated frames for an event-triggered frame.
  uint32_t frame(const char* name, uint8_t kind, uint32_t publisher = kMasterNode,
                 std::vector<uint32_t> entries = {}, uint8_t length = 2,
                 uint8_t checksum = ChecksumEnhanced, uint8_t defined = 1) {
    uint32_t index = 0;
    EXPECT_EQ(findOrAddFrame(&db_, name, &index), 1);
    LdfFrame* record = getFrame(&db_, index);
    record->defined = defined;
    record->kind = kind;
    record->publisher = publisher;
    record->length = length;
    record->checksumModel = checksum;
    for (uint32_t entry : entries) {
      FrameEntry element{entry, 0};
      EXPECT_EQ(appendCopy(&record->entries, &element, 1), 1);
    }
    return index;
  }
  // The index must come from frame() or a successful findFrame, as the result of getFrame is
  // dereferenced unchecked.
  const LdfFrame& frameAt(uint32_t index) { return *getFrame(&db_, index); }

  // The parser state is passed along because the database holds the requested configuration's
  // name, while whether it was found is kept in the parser.
  int link() { return linkDatabase(&db_, &parser_, &decoder_.log); }
  const std::vector<std::string>& log() { return host_.log(); }

  LdfDatabase db_{};
  ParserState parser_{};
};

// A node is properly defined when its logical-node chain ends at a node
// with attributes or at the master; a chain that comes back on itself never
// reaches the bus and counts as not defined, for every node on or into it.
TEST_F(LinkTest, NodePassFollowsLogicalChainsToTheirEnd) {
  // The numbers at the end are the record indexes, counted from 1 because 0 is the master. The
  // last argument refers to them, so adding a node in between shifts every later reference.
  // ChainOfTwo goes 6, 3, 2 and ends at a node with attributes, so it passes; LogicalOnBare goes
  // 5, 4 and ends at a node that was merely listed, so both are reported.
  node("Listed", NamedOnly);                    // 1
  node("Attributed");                           // 2
  node("LogicalOnAttributed", Logical, {}, 2);  // 3
  node("BareComposite", NamedOnly);             // 4
  node("LogicalOnBare", Logical, {}, 4);        // 5
  node("ChainOfTwo", Logical, {}, 3);           // 6
  node("LogicalOnMaster", Logical, {}, 0);      // 7
  // Index 9 does not exist yet when RingA is made; the next call creates it and closes the ring.
  node("RingA", Logical, {}, 9);                // 8
  node("RingB", Logical, {}, 8);                // 9
  node("OwnComposite", Logical, {}, 10);        // 10
  node("IntoRing", Logical, {}, 8);             // 11
  EXPECT_EQ(link(), 1);
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "ERROR: slave node 'Listed' is not properly defined!",
                       "ERROR: slave node 'BareComposite' is not properly defined!",
                       "ERROR: slave node 'LogicalOnBare' is not properly defined!",
                       "ERROR: slave node 'RingA' is not properly defined!",
                       "ERROR: slave node 'RingB' is not properly defined!",
                       "ERROR: slave node 'OwnComposite' is not properly defined!",
                       "ERROR: slave node 'IntoRing' is not properly defined!",
                   }));
}

TEST_F(LinkTest, ClassicChecksumComesFromProtocolOneFilesAndSubscribers) {
  // These values index the nodes array in the loop below, so both must keep the same order.
  enum Subscriber { Master, Old, OldListed, Current, Unread };
  struct Case {
    const char* what;
    uint8_t kind;
    LinVersion fileProtocol;
    std::vector<Subscriber> subscribers;
    bool signalDefined;
    uint8_t checksum;
  };
  // Every frame starts as enhanced, so a classic result comes from the link. The rule fires for a
  // 1.x file or for a defined signal with a properly defined 1.x subscriber. Diagnostic frames are
  // exempt: the last case meets both conditions and stays enhanced.
  const Case cases[] = {
      {"1.3 slave", Unconditional, kProtocol21, {Current, Old}, true, ChecksumClassic},
      {"1.3 slave only listed", Unconditional, kProtocol21, {OldListed}, true, ChecksumEnhanced},
      {"2.x slaves", Unconditional, kProtocol21, {Current}, true, ChecksumEnhanced},
      // A LIN 1.x cluster knows only the classic checksum.
      {"file 1.3, master", Unconditional, kProtocol13, {Master}, true, ChecksumClassic},
      {"file 1.3, 2.x slave", Unconditional, kProtocol13, {Current}, true, ChecksumClassic},
      {"file 1.3, no subscriber", Unconditional, kProtocol13, {}, true, ChecksumClassic},
      {"file 1.3, sporadic", Sporadic, kProtocol13, {}, false, ChecksumClassic},
      {"master, file 2.0", Unconditional, kProtocol20, {Master}, true, ChecksumEnhanced},
      // An unknown version, the file's or a node's, never forces classic.
      {"master, file unknown", Unconditional, kUnknown, {Master}, true, ChecksumEnhanced},
      {"slave unknown", Unconditional, kProtocol21, {Unread}, true, ChecksumEnhanced},
      {"slave unknown, then 1.3", Unconditional, kUnknown, {Unread, Old}, true, ChecksumClassic},
      {"master, file 2.0, then 1.3",
       Unconditional,
       kProtocol20,
       {Master, Old},
       true,
       ChecksumClassic},
      {"signal not defined", Unconditional, kProtocol21, {Old}, false, ChecksumEnhanced},
      {"sporadic frame", Sporadic, kProtocol21, {Old}, true, ChecksumClassic},
      {"diagnostic frame", Diagnostic, kProtocol13, {Master, Old}, true, ChecksumEnhanced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    db_.protocolVersion = c.fileProtocol;
    const uint32_t nodes[] = {
        kMasterNode, node("Old", Defined, kProtocol13), node("OldListed", NamedOnly, kProtocol13),
        node("Current", Defined, kProtocol20), node("Unread", Defined, kUnknown)};
    std::vector<uint32_t> subscribers;
    for (Subscriber s : c.subscribers)
      subscribers.push_back(nodes[s]);
    // Has no subscribers and comes first in the frame, so the rule has to look beyond the first
    // signal to find the 1.3 slave.
    uint32_t quiet = signal("Quiet", kMasterNode);
    uint32_t heard = signal("Heard", kMasterNode, subscribers, c.signalDefined);
    uint32_t f = frame("F", c.kind, kMasterNode, {quiet, heard});
    // OldListed is in every case's database and is reported even when nothing subscribes to it, so
    // the log is never empty here. Earlier cases have left their lines as well.
    const size_t before = log().size();
    EXPECT_EQ(link(), 1);
    EXPECT_EQ(frameAt(f).checksumModel, c.checksum);
    // Only the listed slave and an undefined signal have anything to report.
    for (size_t i = before; i < log().size(); ++i) {
      EXPECT_NE(log()[i].find("not properly defined"), std::string::npos) << log()[i];
    }
  }
}

// A signal of another publisher is reported and takes no part in the
// checksum rule; the frame's other signals still do.
TEST_F(LinkTest, PublisherMismatchesAreReportedAndLeaveTheChecksumAlone) {
  uint32_t door = node("Door");
  uint32_t window = node("Window");
  uint32_t old = node("Old", Defined, kProtocol13);
  // The 1.3 subscriber would make a frame classic if this signal counted. It is published by
  // Window, so in a frame of Door it must not.
  uint32_t foreign = signal("WindowPos", window, {old});
  uint32_t own = signal("DoorLock", door);
  uint32_t heard = signal("DoorOpen", door, {old});
  uint32_t mixed = frame("DoorStatus", Unconditional, door, {foreign, own});
  // The foreign signal is listed twice and reported twice, once per entry. DoorOpen between them
  // belongs to Door and has the 1.3 subscriber, so this frame does become classic.
  uint32_t classic = frame("DoorEvent", Unconditional, door, {foreign, heard, foreign});
  uint32_t fromMaster = frame("Command", Unconditional, kMasterNode, {own});
  EXPECT_EQ(link(), 1);
  const std::string doorStatus =
      "ERROR: publisher of frame 'DoorStatus' and signal 'WindowPos' don't match: ('Door' != "
      "'Window')!";
  const std::string doorEvent =
      "ERROR: publisher of frame 'DoorEvent' and signal 'WindowPos' don't match: ('Door' != "
      "'Window')!";
  EXPECT_EQ(log(), (std::vector<std::string>{
                       doorStatus,
                       doorEvent,
                       doorEvent,
                       "ERROR: publisher of frame 'Command' and signal 'DoorLock' don't match: "
                       "('Gateway' != 'Door')!",
                   }));
  // Still enhanced: the one signal left after the mismatch, DoorLock, has no subscribers.
  EXPECT_EQ(frameAt(mixed).checksumModel, ChecksumEnhanced);
  EXPECT_EQ(frameAt(classic).checksumModel, ChecksumClassic);
  EXPECT_EQ(frameAt(fromMaster).checksumModel, ChecksumEnhanced);
}

// Event-triggered frames are taken last found first, after the checksum
// rule, so they inherit a classic checksum their first frame gained.
TEST_F(LinkTest, EventTriggeredFramesTakeTheirFirstAssociatedFramesLengthAndChecksum) {
  uint32_t old = node("Old", Defined, kProtocol13);
  uint32_t heard = signal("Heard", kMasterNode, {old});
  uint32_t two = frame("Two", Unconditional, kMasterNode, {}, 2);
  uint32_t four = frame("Four", Unconditional, kMasterNode, {}, 4);
  // Made classic from the start and heard by no one. The rule can turn a frame classic but does
  // not turn one back to enhanced, so the mismatch in ET1 remains.
  uint32_t twoClassic = frame("TwoClassic", Unconditional, kMasterNode, {}, 2, ChecksumClassic);
  // Two sets the measure with length 2 and enhanced. Four fails on its length and TwoClassic on
  // its checksum, while the second mention of Two matches and stays silent.
  uint32_t first = frame("ET1", EventTriggered, kMasterNode, {two, four, twoClassic, two}, 0, 0);
  uint32_t becomesClassic = frame("BecomesClassic", Unconditional, kMasterNode, {heard}, 4);
  uint32_t fourEnhanced = frame("FourEnhanced", Unconditional, kMasterNode, {}, 4);
  // BecomesClassic is enhanced until the checksum rule sees its 1.3 subscriber. ET2 then takes
  // length 4 and classic from it, so FourEnhanced is refused although its length fits. Resolving
  // these frames before the checksum rule would accept it.
  uint32_t second = frame("ET2", EventTriggered, kMasterNode, {becomesClassic, fourEnhanced}, 0, 0);
  uint32_t empty = frame("ET3", EventTriggered, kMasterNode, {}, 5, ChecksumEnhanced);
  EXPECT_EQ(link(), 1);
  const std::string tail = ". Either length or checksum type does NOT match!";
  EXPECT_EQ(log(),
            (std::vector<std::string>{
                "ERROR: frame 'FourEnhanced' can't be added to event triggered frame 'ET2'" + tail,
                "ERROR: frame 'Four' can't be added to event triggered frame 'ET1'" + tail,
                "ERROR: frame 'TwoClassic' can't be added to event triggered frame 'ET1'" + tail,
            }));
  EXPECT_EQ(frameAt(first).length, 2);
  EXPECT_EQ(frameAt(first).checksumModel, ChecksumEnhanced);
  EXPECT_EQ(frameAt(second).length, 4);
  EXPECT_EQ(frameAt(second).checksumModel, ChecksumClassic);
  // With no associated frame there is nothing to inherit, so the length 5 and the enhanced
  // checksum given above are cleared, not kept.
  EXPECT_EQ(frameAt(empty).length, 0);
  EXPECT_EQ(frameAt(empty).checksumModel, ChecksumUnset);
}

// Whatever order the records were made in, the messages come pass by pass.
TEST_F(LinkTest, EveryPassReportsInItsTurn) {
  // The records are made in an order unlike that of the messages: the encoding type comes first
  // here but is reported next to last, and the listed node comes last but is reported first.
  db_.compositeConfig = "Variant";
  uint32_t types = 0;
  ASSERT_EQ(findOrAddEncodingType(&db_, "Unused", &types), 1);
  uint32_t door = node("Door");
  // Undefined, yet its publisher matches the frame's, so Command does not complain about it. The
  // signal pass reports it later.
  uint32_t missing = signal("Missing", kMasterNode, {}, false);
  uint32_t foreign = signal("Foreign", door);
  frame("Command", Unconditional, kMasterNode, {missing, foreign});
  uint32_t four = frame("Four", Unconditional, kMasterNode, {}, 4);
  frame("Broken", Unconditional, kMasterNode, {}, 2, ChecksumEnhanced, 0);
  uint32_t two = frame("Two", Unconditional, kMasterNode, {}, 2);
  frame("ET", EventTriggered, kMasterNode, {two, four});
  node("Listed", NamedOnly);
  EXPECT_EQ(link(), 1);
  EXPECT_EQ(log(),
            (std::vector<std::string>{
                "ERROR: slave node 'Listed' is not properly defined!",
                "ERROR: publisher of frame 'Command' and signal 'Foreign' don't match: "
                "('Gateway' != 'Door')!",
                "ERROR: frame 'Broken' is not properly defined!",
                "ERROR: frame 'Four' can't be added to event triggered frame 'ET'. Either length "
                "or checksum type does NOT match!",
                "ERROR: signal 'Missing' is not properly defined!",
                "ERROR: singal encoding type 'Unused' is not properly defined!",
                "WARNING: declared composite configuration name 'Variant' could not be found in "
                "LDF!",
            }));
}

TEST_F(LinkTest, OnlyARequestedConfigurationThatWasNeverClosedIsReported) {
  struct Case {
    const char* config;
    uint8_t found;
    bool warned;
  };
  // Without a requested name the found flag does not matter; with one, a flag of 0 gives exactly
  // one warning.
  for (const Case& c :
       {Case{nullptr, 0, false}, Case{"Variant", 1, false}, Case{"Variant", 0, true}}) {
    fresh();
    db_.compositeConfig = c.config;
    parser_.compositeFound = c.found;
    const size_t before = log().size();
    EXPECT_EQ(link(), 1);
    EXPECT_EQ(log().size() - before, c.warned ? 1u : 0u);
  }
}

// The working stack holds 20 event-triggered frames before it grows.
TEST_F(LinkTest, WithoutItsWorkingStackTheLinkFailsAndStopsWhereItWas) {
  node("Listed", NamedOnly);
  // Hits the first allocation of the link, its working stack. The log stays empty although
  // 'Listed' would be reported, so the stack is obtained before the node pass.
  host_.arena().failAllocation(host_.arena().allocations() + 1);
  EXPECT_EQ(link(), 0);
  EXPECT_TRUE(log().empty()) << log().front();
  // Cleared before the loop, because building the next database needs memory again.
  host_.arena().clearFaults();

  for (uint32_t count : {20u, 21u}) {
    SCOPED_TRACE(count);
    fresh();
    for (uint32_t i = 0; i < count; ++i) {
      // The frames have no entries and so cause no messages, which leaves the line for the
      // undefined signal as the one to count.
      frame(("ET" + std::to_string(i)).c_str(), EventTriggered);
    }
    signal("Missing", kMasterNode, {}, false);
    const size_t before = log().size();
    // The stack itself is the first allocation and succeeds. With 20 frames no second one is
    // needed and the link completes; the 21st frame needs a growth, which fails, and the link
    // returns 0 before the signal pass.
    host_.arena().failFrom(host_.arena().allocations() + 2);  // the first growth
    EXPECT_EQ(link(), count == 20 ? 1 : 0);
    host_.arena().clearFaults();
    // The signal pass runs only when the event-triggered frames were all kept.
    EXPECT_EQ(log().size() - before, count == 20 ? 1u : 0u);
  }
}

// A whole file: the parse ends with the link lines and succeeds.
TEST_F(LinkTest, AParsedFileIsLinkedAfterItsLastToken) {
  db_.compositeConfig = "Variant";
  // Seat, with protocol 1.3, subscribes to DoorLock and DoorOpen, which makes DoorStatus and
  // DoorEcho classic. SeatPos is heard by Door alone, a 2.1 slave, so SeatStatus stays enhanced.
  // It has the same length as DoorStatus but cannot join Any, because the checksums differ.
  ASSERT_EQ(openText("LIN_description_file;\n"
                     "LIN_protocol_version = \"2.1\";\n"
                     "LIN_language_version = \"2.1\";\n"
                     "Nodes { Master: Gateway, 5 ms, 0.1 ms; Slaves: Door, Seat, Listed; }\n"
                     "Signals {\n"
                     "  DoorLock: 1, 0, Door, Gateway, Seat;\n"
                     "  SeatPos: 8, 0, Seat, Door;\n"
                     "  DoorOpen: 1, 0, Door, Listed, Seat;\n"
                     "}\n"
                     "Node_attributes {\n"
                     "  Door { LIN_protocol = \"2.1\"; configured_NAD = 0x10; }\n"
                     "  Seat { LIN_protocol = \"1.3\"; configured_NAD = 0x11; }\n"
                     "}\n"
                     "Frames {\n"
                     "  DoorStatus: 0x10, Door, 1 { DoorLock, 0; }\n"
                     "  SeatStatus: 0x11, Seat, 1 { SeatPos, 0; }\n"
                     "  DoorEcho: 0x12, Door, 2 { DoorOpen, 0; }\n"
                     "}\n"
                     "Event_triggered_frames { Any: Collision, 0x3A, DoorStatus, SeatStatus; }\n"),
            1);
  EXPECT_EQ(parseLdf(&reader_, &db_), 1);
  // Link errors in the log do not turn a complete read into a failure; the reader still ends at
  // the end of the file.
  EXPECT_EQ(reader_.status, ReaderStatus::EndOfFile);
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "ERROR: slave node 'Listed' is not properly defined!",
                       "ERROR: frame 'SeatStatus' can't be added to event triggered frame 'Any'. "
                       "Either length or checksum type does NOT match!",
                       "WARNING: declared composite configuration name 'Variant' could not be "
                       "found in LDF!",
                   }));
  uint32_t index = 0;
  // A 1.3 slave subscribes to DoorStatus after the master and to DoorEcho
  // after a listed slave, which does not count; Any follows DoorStatus.
  const char* classic[] = {"DoorStatus", "DoorEcho", "Any"};
  for (const char* name : classic) {
    ASSERT_EQ(findFrame(&db_, name, &index), 1);
    EXPECT_EQ(frameAt(index).checksumModel, ChecksumClassic) << name;
  }
  ASSERT_EQ(findFrame(&db_, "SeatStatus", &index), 1);
  EXPECT_EQ(frameAt(index).checksumModel, ChecksumEnhanced);
  ASSERT_EQ(findFrame(&db_, "Any", &index), 1);
  // Taken from DoorStatus, since the Event_triggered_frames section gives no length.
  EXPECT_EQ(frameAt(index).length, 1);
}

TEST_F(LinkTest, AParseWhoseLinkHasNoMemoryEndsWithDataMemory) {
  // The header alone defines no records, so the failing allocation is the link's working stack.
  // The fault is armed after openText to leave opening the file untouched, and the link's failure
  // must come back as the parser's own result and status.
  ASSERT_EQ(openText("LIN_description_file;\n"), 1);
  host_.arena().failAllocation(host_.arena().allocations() + 1);
  EXPECT_EQ(parseLdf(&reader_, &db_), 0);
  EXPECT_EQ(reader_.status, ReaderStatus::DataMemory);
  EXPECT_EQ(testing_support::statusMessage(reader_),
            "ERROR: memory exhausted! Building LDF data failed!");
}

}  // namespace
}  // namespace lindec
