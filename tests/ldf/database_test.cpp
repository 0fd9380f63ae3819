/*
 * Exercises how a database and its records are created and released, starting from memory filled
 * with 0xA5 so that a field left unset shows. The fixture supplies a ready database, an owner and
 * a host arena whose allocations can be made to fail by number. The two failure tests arm such a
 * fault, run one init function, clear the fault and then read the array statuses, which tell how
 * far creation got. Both end with a release, because that has to work on half-built objects as
 * well as on complete ones.
 */
#include "ldf/database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "database_fixture.h"
#include "ldf/database_encoding.h"

namespace lindec {
namespace {

// The configuration is compared as a pointer: the database keeps the caller's pointer, null
// included, and makes no copy, so the string has to outlive it.
TEST_F(DatabaseTest, InitStartsEmptyWithTheGivenConfiguration) {
  const char config[] = "CarVariantA";
  // The cast gives both elements the type const char*; a bare nullptr beside an array would leave
  // the list without a common type to deduce.
  for (const char* composite : {static_cast<const char*>(nullptr), config}) {
    LdfDatabase fresh;
    std::memset(&fresh, 0xA5, sizeof(fresh));  // host memory comes uninitialised
    ASSERT_EQ(initDatabase(&fresh, owner_, composite), 1);
    EXPECT_EQ(fresh.owner, owner_);
    EXPECT_EQ(fresh.compositeConfig, composite);
    EXPECT_EQ(fresh.protocolVersion.major, 0);
    EXPECT_EQ(fresh.languageVersion.minor, 0);
    EXPECT_EQ(fresh.speedKbps, 0.0);
    EXPECT_EQ(fresh.masterTimeBase, 0.0);
    EXPECT_EQ(fresh.masterJitter, 0.0);
    EXPECT_STREQ(fresh.channelName, "");
    EXPECT_STREQ(fresh.masterName, "");
    const RecordArray* arrays[] = {&fresh.nodes, &fresh.signals, &fresh.frames,
                                   &fresh.encodingTypes};
    // Runs parallel to the table above, capacity i belonging to array i, so the two orders must
    // agree.
    const uint32_t capacities[] = {kInitialNodes, kInitialSignals, kInitialFrames,
                                   kInitialEncodingTypes};
    for (int i = 0; i < 4; ++i) {
      // Room is reserved at creation but does not count as content: size is 0 while capacity
      // already has its initial value.
      EXPECT_EQ(size(arrays[i]), 0u);
      EXPECT_EQ(arrays[i]->capacity, capacities[i]);
      EXPECT_EQ(arrays[i]->status, StatusOk);
    }
  }
}

// The arrays are created nodes, signals, frames, encoding types; the one that
// fails and every one after it are left empty, and the database stays safe
// to read and to release.
TEST_F(DatabaseTest, FailedInitStopsAtTheArrayThatCannotBeCreated) {
  const uint32_t kArrays = 4;
  for (uint32_t failing = 0; failing < kArrays; ++failing) {
    // The single fault shows that init stops at once: if it went on, the next array would succeed
    // and read StatusOk instead of StatusDisabled. The lasting fault stands for memory that is
    // really used up.
    for (bool fromThenOn : {false, true}) {
      SCOPED_TRACE(testing::Message() << "array " << failing << (fromThenOn ? " on" : " once"));
      // Each array takes one allocation, so the sum selects the array: with failing at 2, nodes
      // and signals succeed and frames fails.
      uint64_t fault = nextAllocation() + failing;
      if (fromThenOn) {
        host_.arena().failFrom(fault);
      } else {
        host_.arena().failAllocation(fault);
      }
      LdfDatabase db;
      std::memset(&db, 0xA5, sizeof(db));
      EXPECT_EQ(initDatabase(&db, owner_, nullptr), 0);
      host_.arena().clearFaults();

      const RecordArray* arrays[] = {&db.nodes, &db.signals, &db.frames, &db.encodingTypes};
      for (uint32_t i = 0; i < kArrays; ++i) {
        // With failing at 1 this expects StatusOk for nodes, StatusMemoryExhausted for signals and
        // StatusDisabled for frames and encodingTypes.
        uint32_t expected = i < failing    ? StatusOk
                            : i == failing ? StatusMemoryExhausted
                                           : StatusDisabled;
        EXPECT_EQ(arrays[i]->status, expected) << "array " << i;
        EXPECT_EQ(size(arrays[i]), 0u);
      }
      uint32_t index = 99;
      // These lookups meet arrays in each of the three states and must answer "not found" without
      // reaching for storage that does not exist.
      EXPECT_EQ(getNode(&db, 1), nullptr);
      EXPECT_EQ(findSignal(&db, "", &index), 0);
      EXPECT_EQ(findFrameById(&db, 0, 0, &index), 0);
      EXPECT_EQ(findEncodingValue(&db, 0, 0), nullptr);
      releaseDatabase(&db);
      // The last array in creation order was either the failed one or already disabled; release
      // brings both cases to the same status.
      EXPECT_EQ(db.encodingTypes.status, StatusDisabled);
    }
  }
}

// Each record's lists are created in order; a failure leaves the later ones
// disabled and the record releasable.
TEST_F(DatabaseTest, FailedRecordInitLeavesLaterListsDisabled) {
  // The init and release functions take different record types; wrapping them behind void pointers
  // lets one loop drive the four of them.
  struct Case {
    const char* record;
    int (*initOne)(void* record, HostOwner owner);
    void (*releaseOne)(void* record);
    // Zero can mean "no second list" because a record begins with a state byte and its name, never
    // with a list.
    size_t firstList, secondList;  // offsets; second is 0 for one list
  };
  const Case cases[] = {
      {"node", [](void* r, HostOwner o) { return initNode(static_cast<LdfNode*>(r), o); },
       [](void* r) { releaseNode(static_cast<LdfNode*>(r)); }, offsetof(LdfNode, nadAssignments),
       offsetof(LdfNode, configurableFrames)},
      {"signal", [](void* r, HostOwner o) { return initSignal(static_cast<LdfSignal*>(r), o); },
       [](void* r) { releaseSignal(static_cast<LdfSignal*>(r)); }, offsetof(LdfSignal, subscribers),
       0},
      {"frame", [](void* r, HostOwner o) { return initFrame(static_cast<LdfFrame*>(r), o); },
       [](void* r) { releaseFrame(static_cast<LdfFrame*>(r)); }, offsetof(LdfFrame, idAssignments),
       offsetof(LdfFrame, entries)},
      {"encoding type",
       [](void* r, HostOwner o) { return initEncodingType(static_cast<LdfEncodingType*>(r), o); },
       [](void* r) { releaseEncodingType(static_cast<LdfEncodingType*>(r)); },
       offsetof(LdfEncodingType, values), 0},
  };
  constexpr size_t kLargest =
      std::max({sizeof(LdfNode), sizeof(LdfSignal), sizeof(LdfFrame), sizeof(LdfEncodingType)});
  alignas(LdfNode) unsigned char storage[kLargest];
  for (const Case& c : cases) {
    uint32_t lists = c.secondList != 0 ? 2 : 1;
    // The extra round, failing equal to lists, arms no fault and checks the complete record: a
    // node is run with 0, 1 and 2.
    for (uint32_t failing = 0; failing <= lists; ++failing) {
      SCOPED_TRACE(testing::Message() << c.record << ", list " << failing);
      std::memset(storage, 0xA5, sizeof(storage));
      if (failing < lists) host_.arena().failAllocation(nextAllocation() + failing);
      EXPECT_EQ(c.initOne(storage, owner_), failing == lists ? 1 : 0);
      host_.arena().clearFaults();
      auto list = [&](size_t offset) { return reinterpret_cast<RecordArray*>(storage + offset); };
      EXPECT_EQ(list(c.firstList)->status, failing == 0 ? StatusMemoryExhausted : StatusOk);
      if (lists == 2) {
        uint32_t expected = failing == 0   ? StatusDisabled
                            : failing == 1 ? StatusMemoryExhausted
                                           : StatusOk;
        EXPECT_EQ(list(c.secondList)->status, expected);
      }
      // Both bytes held 0xA5 before, so zeros prove that init cleared them even in the rounds
      // where a list failed.
      EXPECT_EQ(storage[0], 0);  // state, flags or defined
      EXPECT_EQ(storage[1], 0);  // the name starts empty
      c.releaseOne(storage);
      EXPECT_EQ(list(c.firstList)->status, StatusDisabled);
    }
  }
}

// Puts a record into each of the four arrays and an element into a list of each record, so that
// release has work at both levels.
TEST_F(DatabaseTest, ReleaseEmptiesEveryRecordAndList) {
  uint32_t node = addNodeWithNad("Door", 0x10);
  uint32_t signal = 0, type = 0;
  ASSERT_EQ(findOrAddSignal(&db_, "Lock", &signal), 1);
  uint32_t subscriber = node;
  ASSERT_EQ(appendCopy(&getSignal(&db_, signal)->subscribers, &subscriber, 1), 1);
  addFrameWithId("DoorStatus", 0x21);
  ASSERT_EQ(findOrAddEncodingType(&db_, "LockState", &type), 1);
  EncodingValue rule;
  initEncodingValue(&rule);
  rule.kind = BcdValue;
  ASSERT_EQ(appendCopy(&getEncodingType(&db_, type)->values, &rule, 1), 1);
  copyName(db_.masterName, "Gateway");

  // Taken before the release, since the lookup cannot reach the record once its array is disabled.
  LdfNode* nodeRecord = getNode(&db_, node);
  releaseDatabase(&db_);
  EXPECT_EQ(db_.owner, nullptr);
  EXPECT_STREQ(db_.masterName, "");
  for (const RecordArray* array : {&db_.nodes, &db_.signals, &db_.frames, &db_.encodingTypes}) {
    EXPECT_EQ(array->status, StatusDisabled);
    EXPECT_EQ(size(array), 0u);
  }
  // The abandoned storage still shows the node released, its list with it.
  EXPECT_STREQ(nodeRecord->name, "");
  EXPECT_EQ(nodeRecord->nadAssignments.status, StatusDisabled);
  EXPECT_EQ(nodeRecord->state, NamedOnly);
}

// The logical text and the physical fields share storage: a new rule must
// start with both empty, whichever kind the parser then gives it.
TEST(EncodingValueTest, InitClearsEveryVariant) {
  EncodingValue value;
  std::memset(&value, 0xA5, sizeof(value));
  initEncodingValue(&value);
  EXPECT_EQ(value.kind, EncodingKindUnset);
  EXPECT_STREQ(value.text, "");
  EXPECT_EQ(value.physical.maxValue, 0);
  EXPECT_EQ(value.physical.scale, 0.0);
  EXPECT_EQ(value.physical.offset, 0.0);
  EXPECT_STREQ(value.physical.unit, "");
}

}  // namespace
}  // namespace lindec
