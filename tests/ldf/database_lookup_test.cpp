#include "ldf/database_lookup.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>

#include "database_fixture.h"

namespace lindec {
namespace {

constexpr uint32_t kUntouched = 0xDEADBEEF;

TEST_F(DatabaseTest, MasterIsNodeZeroAndEveryOtherIndexCountsFromItsArray) {
  copyName(db_.masterName, "Gateway");
  uint32_t slave = 0, signal = kUntouched, frame = kUntouched, type = kUntouched;
  ASSERT_EQ(findOrAddNode(&db_, "Door", &slave), 1);
  ASSERT_EQ(findOrAddSignal(&db_, "Lock", &signal), 1);
  ASSERT_EQ(findOrAddFrame(&db_, "DoorStatus", &frame), 1);
  ASSERT_EQ(findOrAddEncodingType(&db_, "LockState", &type), 1);
  EXPECT_EQ(slave, 1u);
  EXPECT_EQ(signal, 0u);
  EXPECT_EQ(frame, 0u);
  EXPECT_EQ(type, 0u);

  EXPECT_EQ(getNode(&db_, 0), nullptr);  // the master has no record
  EXPECT_STREQ(getNode(&db_, 1)->name, "Door");
  EXPECT_EQ(getNode(&db_, 2), nullptr);
  EXPECT_STREQ(nodeName(&db_, 0), "Gateway");
  EXPECT_STREQ(nodeName(&db_, 1), "Door");
  EXPECT_EQ(nodeName(&db_, 2), nullptr);
  EXPECT_EQ(nodeName(&db_, UINT32_MAX), nullptr);

  EXPECT_STREQ(signalName(&db_, 0), "Lock");
  EXPECT_STREQ(frameName(&db_, 0), "DoorStatus");
  EXPECT_STREQ(encodingTypeName(&db_, 0), "LockState");
  EXPECT_EQ(getSignal(&db_, 1), nullptr);
  EXPECT_EQ(getFrame(&db_, 1), nullptr);
  EXPECT_EQ(getEncodingType(&db_, 1), nullptr);
  EXPECT_EQ(signalName(&db_, 1), nullptr);
  EXPECT_EQ(frameName(&db_, 1), nullptr);
  EXPECT_EQ(encodingTypeName(&db_, 1), nullptr);
}

TEST_F(DatabaseTest, TheMastersNameFindsTheMasterAndAddsNothing) {
  copyName(db_.masterName, "Gateway");
  addNode("Door");
  uint32_t index = kUntouched;
  EXPECT_EQ(findNode(&db_, "Gateway", &index), 1);
  EXPECT_EQ(index, 0u);
  index = kUntouched;
  EXPECT_EQ(findOrAddNode(&db_, "Gateway", &index), 1);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(size(&db_.nodes), 1u);
}

TEST_F(DatabaseTest, FindOrAddReturnsTheExistingRecordAndNameSpacesStaySeparate) {
  uint32_t first = 0, again = 0, signal = 0, frame = kUntouched;
  addNode("Door");
  ASSERT_EQ(findOrAddNode(&db_, "Window", &first), 1);
  ASSERT_EQ(findOrAddNode(&db_, "Window", &again), 1);
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(again, 2u);
  EXPECT_EQ(size(&db_.nodes), 2u);

  // A signal may carry a frame's name, and finding it does not reach frames.
  ASSERT_EQ(findOrAddSignal(&db_, "Window", &signal), 1);
  EXPECT_EQ(findFrame(&db_, "Window", &frame), 0);
  EXPECT_EQ(frame, kUntouched);
  ASSERT_EQ(findOrAddFrame(&db_, "Window", &frame), 1);
  EXPECT_EQ(frame, 0u);
  EXPECT_EQ(size(&db_.signals), 1u);

  uint32_t index = kUntouched;
  EXPECT_EQ(findNode(&db_, "window", &index), 0);  // case-sensitive
  EXPECT_EQ(findNode(&db_, "Windo", &index), 0);
  EXPECT_EQ(findNode(&db_, "Window2", &index), 0);
  EXPECT_EQ(findSignal(&db_, "Door", &index), 0);
  EXPECT_EQ(findEncodingType(&db_, "Window", &index), 0);
  EXPECT_EQ(index, kUntouched);
}

// A name keeps its first 100 characters; looking it up again by its full
// text finds that record instead of adding a second one.
TEST_F(DatabaseTest, NamesAreBoundedToTheirField) {
  struct Case {
    size_t length;
    size_t stored;
  };
  const Case cases[] = {{99, 99}, {100, 100}, {101, 100}, {102, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    LdfDatabase db;
    ASSERT_EQ(initDatabase(&db, owner_, nullptr), 1);
    std::string name(c.length, 'n');
    name.back() = 'z';  // the characters beyond the field differ from the rest
    uint32_t index = 0, again = 0;
    ASSERT_EQ(findOrAddSignal(&db, name.c_str(), &index), 1);
    EXPECT_EQ(std::string(signalName(&db, index)), name.substr(0, c.stored));
    ASSERT_EQ(findOrAddSignal(&db, name.c_str(), &again), 1);
    EXPECT_EQ(again, index);
    EXPECT_EQ(size(&db.signals), 1u);
    // Found by the text as stored, too: both stand for one name.
    EXPECT_EQ(findSignal(&db, name.substr(0, c.stored).c_str(), &again), 1);
  }

  // Names that part only after the 100th character are one name; a
  // difference in the 100th character makes two.
  std::string base(100, 'a');
  uint32_t a = 0, b = 0, c = 0;
  ASSERT_EQ(findOrAddFrame(&db_, (base + "x").c_str(), &a), 1);
  ASSERT_EQ(findOrAddFrame(&db_, (base + "yy").c_str(), &b), 1);
  ASSERT_EQ(findOrAddFrame(&db_, (base.substr(0, 99) + "b").c_str(), &c), 1);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(size(&db_.frames), 2u);
}

// A record is built with its lists before it enters the array, so running
// out of memory at any allocation adds nothing and the same call succeeds
// once memory returns.
TEST_F(DatabaseTest, FindOrAddThatRunsOutOfMemoryAddsNothing) {
  struct Case {
    const char* kind;
    int (*findOrAdd)(LdfDatabase*, const char*, uint32_t*);
    RecordArray LdfDatabase::*array;
    uint32_t capacity;
    uint32_t firstIndex;  // of element 0
  };
  const Case cases[] = {
      {"node", findOrAddNode, &LdfDatabase::nodes, kInitialNodes, 1},
      {"signal", findOrAddSignal, &LdfDatabase::signals, kInitialSignals, 0},
      {"frame", findOrAddFrame, &LdfDatabase::frames, kInitialFrames, 0},
      {"encoding type", findOrAddEncodingType, &LdfDatabase::encodingTypes, kInitialEncodingTypes,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    LdfDatabase db;
    ASSERT_EQ(initDatabase(&db, owner_, nullptr), 1);
    RecordArray* array = &(db.*c.array);
    uint32_t index = 0;
    for (uint32_t i = 0; i < c.capacity; ++i)  // full: the next one also grows the array
      ASSERT_EQ(c.findOrAdd(&db, ("r" + std::to_string(i)).c_str(), &index), 1);

    bool completed = false;
    for (uint64_t n = 0; !completed; ++n) {
      for (bool fromThenOn : {false, true}) {
        if (fromThenOn) {
          host_.arena().failFrom(nextAllocation() + n);
        } else {
          host_.arena().failAllocation(nextAllocation() + n);
        }
        uint64_t before = host_.arena().allocations();
        index = kUntouched;
        int added = c.findOrAdd(&db, "extra", &index);
        bool faulted = host_.arena().allocations() - before > n;
        host_.arena().clearFaults();
        if (!faulted) {
          ASSERT_EQ(added, 1);
          EXPECT_EQ(index, c.capacity + c.firstIndex);
          EXPECT_EQ(size(array), c.capacity + 1);
          EXPECT_GE(n, 2u) << "an array and at least one list were allocated";
          completed = true;
          break;
        }
        EXPECT_EQ(added, 0) << "allocation " << n;
        EXPECT_EQ(index, kUntouched);
        EXPECT_EQ(size(array), c.capacity);
      }
    }
  }
}

TEST_F(DatabaseTest, ResolveLogicalNodeFollowsTheChainAndEndsInARing) {
  uint32_t physical = addNode("Door");
  uint32_t logicalA = addNode("DoorA", Logical);
  uint32_t logicalB = addNode("DoorB", Logical);
  uint32_t toMaster = addNode("Gate", Logical);
  uint32_t self = addNode("Self", Logical);
  uint32_t ringA = addNode("RingA", Logical);
  uint32_t ringB = addNode("RingB", Logical);
  uint32_t intoRing = addNode("IntoRing", Logical);
  uint32_t named = addNode("Named", NamedOnly);
  getNode(&db_, logicalA)->compositeNode = logicalB;
  getNode(&db_, logicalB)->compositeNode = physical;
  getNode(&db_, toMaster)->compositeNode = kMasterNode;
  getNode(&db_, self)->compositeNode = self;
  getNode(&db_, ringA)->compositeNode = ringB;
  getNode(&db_, ringB)->compositeNode = ringA;
  getNode(&db_, intoRing)->compositeNode = ringA;

  struct Case {
    uint32_t node;
    uint32_t resolved;
  };
  const Case cases[] = {
      {kMasterNode, kMasterNode},
      {physical, physical},
      {named, named},
      {logicalB, physical},
      {logicalA, physical},
      {toMaster, kMasterNode},
      // A ring has no physical node to end at: the node stands for itself.
      {self, self},
      {ringA, ringA},
      {ringB, ringB},
      {intoRing, intoRing},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolveLogicalNode(&db_, c.node), c.resolved) << nodeName(&db_, c.node);
}

// The longest chain that is not a ring passes every node once.
TEST_F(DatabaseTest, ResolveLogicalNodeWalksAChainThroughEveryNode) {
  const uint32_t kNodes = 40;
  for (uint32_t i = 1; i <= kNodes; ++i) {
    uint32_t node = addNode(("L" + std::to_string(i)).c_str(), Logical);
    getNode(&db_, node)->compositeNode = i == kNodes ? kMasterNode : node + 1;
  }
  EXPECT_EQ(resolveLogicalNode(&db_, 1), kMasterNode);
}

}  // namespace
}  // namespace lindec

namespace lindec {
namespace {

// Large arrays are looked up through a name index in host memory. Whatever
// allocation fails while one more record is added, the record is either
// there and found, or not there at all; every earlier record is still found.
TEST_F(DatabaseTest, LargeArraysFindEveryNameAndAFailedAddLeavesNoTrace) {
  char name[16];
  for (int i = 0; i < 32; ++i) {
    std::snprintf(name, sizeof name, "Node%02d", i);
    addNode(name);
  }
  // Each try fails one more of the add's allocations, from the first on.
  for (uint64_t skipped = 0; skipped < 8; ++skipped) {
    const uint64_t failing = nextAllocation() + skipped;
    SCOPED_TRACE(failing);
    host_.arena().failFrom(failing);
    uint32_t index = 0;
    int added = findOrAddNode(&db_, "Node32", &index);
    host_.arena().clearFaults();
    EXPECT_EQ(size(&db_.nodes), added ? 33u : 32u);
    uint32_t found = 0;
    EXPECT_EQ(findNode(&db_, "Node32", &found), added);
    for (int i = 0; i < 32; ++i) {
      std::snprintf(name, sizeof name, "Node%02d", i);
      ASSERT_EQ(findNode(&db_, name, &found), 1) << name;
      EXPECT_EQ(found, static_cast<uint32_t>(i) + kFirstSlaveNode);
    }
    if (added) break;
  }
  uint32_t found = 0;
  EXPECT_EQ(findNode(&db_, "Node32", &found), 1);
}

}  // namespace
}  // namespace lindec
