/*
 * Checks how node addresses (NADs) and frame identifiers that change on the bus are resolved for a
 * given generation. An assignment holds over a range of generations; adding a new one closes the
 * previous range where the new one starts, and the searches pick the record whose range covers the
 * generation asked for. The tests also fix which records take part in a search, where a search
 * starts, and what remains when an assignment cannot be stored.
 */
#include "ldf/database_assignments.h"

#include <gtest/gtest.h>

#include <vector>

#include "database_fixture.h"

namespace lindec {
namespace {

// An index preset to this value shows whether a failed search left its output alone.
constexpr uint32_t kUntouched = 0xDEADBEEF;

TEST(GenerationInRangeTest, HoldsOverAHalfOpenRange) {
  struct Case {
    uint32_t generation, from, until;
    int holds;
  };
  // The start is included and the end is not: with from 0 and until 3, generation 2 holds and 3
  // does not. An until of 0 means no end, so UINT32_MAX still holds from 1 on.
  const Case cases[] = {
      {0, 0, 0, 1}, {7, 0, 0, 1},          {2, 3, 0, 0}, {3, 3, 0, 1},
      {2, 0, 3, 1}, {3, 0, 3, 0},          {4, 0, 3, 0}, {3, 3, 3, 0},  // empty range
      {2, 3, 5, 0}, {UINT32_MAX, 1, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(generationInRange(c.generation, c.from, c.until), c.holds)
        << c.generation << " in [" << c.from << ", " << c.until << ")";
  }
}

class AssignmentTest : public DatabaseTest {
 protected:
  // Every node findNodeByNad yields at `generation`, calling on from the
  // previous index plus one.
  std::vector<uint32_t> nodesHolding(uint8_t nad, uint32_t generation) {
    std::vector<uint32_t> found;
    uint32_t index = 0;
    // The index is both input, the first node to look at, and output, the node found. Without the
    // step past each match the search would return the same node forever.
    while (findNodeByNad(&db_, nad, generation, &index)) {
      found.push_back(index);
      ++index;
    }
    return found;
  }
};

// The file gives NAD 0x10; a node-configuration change accepted as
// generation 3 assigns 0x20.
TEST_F(AssignmentTest, NadReassignedOnTheBusHoldsFromItsGeneration) {
  // An unrelated node comes first, so a search that merely returned the first slave would fail.
  addNodeWithNad("Other", 0x30);
  uint32_t node = addNodeWithNad("Door", 0x10);
  ASSERT_EQ(addNadAssignment(&db_, getNode(&db_, node), 0x20, 3), 1);

  const RecordArray* held = &getNode(&db_, node)->nadAssignments;
  ASSERT_EQ(size(held), 2u);
  // The first entry now covers generations 0 to 2 and the second starts at 3 with no end, so the
  // ranges neither overlap nor leave a gap.
  EXPECT_EQ(elementAt<NadAssignment>(held, 0)->until, 3u);
  EXPECT_EQ(elementAt<NadAssignment>(held, 1)->from, 3u);
  EXPECT_EQ(elementAt<NadAssignment>(held, 1)->until, 0u);
  for (uint32_t g = 0; g <= 5; ++g) {
    SCOPED_TRACE(g);
    std::vector<uint32_t> door{node}, none;
    EXPECT_EQ(nodesHolding(0x10, g), g < 3 ? door : none);
    EXPECT_EQ(nodesHolding(0x20, g), g < 3 ? none : door);
  }
  // The initial NAD stays what the file gave.
  uint32_t index = kUntouched;
  EXPECT_EQ(findNodeByInitialNad(&db_, 0x10, &index), 1);
  EXPECT_EQ(index, node);
  EXPECT_EQ(findNodeByInitialNad(&db_, 0x20, &index), 0);
  // The failed search for 0x20 leaves the index of the earlier match in place.
  EXPECT_EQ(index, node);
}

TEST_F(AssignmentTest, FrameIdReassignedOnTheBusHoldsFromItsGeneration) {
  uint32_t frame = addFrameWithId("DoorStatus", 0x21);
  uint32_t other = addFrameWithId("WindowStatus", 0x22);
  ASSERT_EQ(addFrameIdAssignment(&db_, getFrame(&db_, frame), 0x22, 2), 1);
  // Both changes take effect at generation 2, so identifier 0x22 passes from one frame to the
  // other without a generation in which both hold it.
  ASSERT_EQ(addFrameIdAssignment(&db_, getFrame(&db_, other), 0x00, 2), 1);  // disabled

  struct Case {
    uint8_t id;
    uint32_t generation;
    int found;
    uint32_t frame;
  };
  // Identifier 0x00 is searched like any other value: it matches nothing at generation 1 and finds
  // the disabled frame from generation 2 on.
  const Case cases[] = {
      {0x21, 0, 1, frame}, {0x21, 1, 1, frame}, {0x21, 2, 0, 0}, {0x22, 0, 1, other},
      {0x22, 1, 1, other}, {0x22, 2, 1, frame}, {0x00, 1, 0, 0}, {0x00, 2, 1, other},
  };
  for (const Case& c : cases) {
    uint32_t index = kUntouched;
    EXPECT_EQ(findFrameById(&db_, c.id, c.generation, &index), c.found)
        << int(c.id) << " at " << c.generation;
    EXPECT_EQ(index, c.found ? c.frame : kUntouched);
  }
}

TEST_F(AssignmentTest, BroadcastNadYieldsEveryDefinedNodeHoldingANad) {
  uint32_t a = addNodeWithNad("A", 0x01);
  addNodeWithNad("Named", 0x02, NamedOnly);
  uint32_t b = addNodeWithNad("B", 0x03);
  addNodeWithNad("Logical", 0x04, Logical);
  uint32_t late = addNode("Late");  // holds a NAD only from generation 6
  uint32_t c = addNodeWithNad("C", 0x06);
  addNode("NoNad");
  ASSERT_EQ(addNadAssignment(&db_, getNode(&db_, late), 0x05, 6), 1);

  // At generation 4 the node Late is left out because its only assignment starts at 6. NoNad has
  // no assignment and appears in neither list.
  EXPECT_EQ(nodesHolding(kBroadcastNad, 4), (std::vector<uint32_t>{a, b, c}));
  EXPECT_EQ(nodesHolding(kBroadcastNad, 6), (std::vector<uint32_t>{a, b, late, c}));

  // A search starts at its index, and index 0 starts at the first slave.
  uint32_t index = b;
  EXPECT_EQ(findNodeByNad(&db_, 0x03, 0, &index), 1);
  EXPECT_EQ(index, b);
  // The search looks at its starting node too, so starting at b finds b, while starting one later
  // finds nothing and leaves the index unchanged.
  index = b + 1;
  EXPECT_EQ(findNodeByNad(&db_, 0x03, 0, &index), 0);
  EXPECT_EQ(index, b + 1);
  // A start beyond the last node must end the search at once, without wrapping round to the first
  // slave.
  index = UINT32_MAX;
  EXPECT_EQ(findNodeByNad(&db_, kBroadcastNad, 0, &index), 0);
}

// Only Defined nodes answer to a NAD: NamedOnly and Logical nodes never do,
// nor the master.
TEST_F(AssignmentTest, OnlyDefinedNodesAreFoundByNad) {
  addNodeWithNad("Named", 0x11, NamedOnly);
  addNodeWithNad("Logical", 0x11, Logical);
  for (uint8_t nad : {uint8_t{0x11}, kBroadcastNad, uint8_t{0x00}}) {
    uint32_t index = kUntouched;
    EXPECT_EQ(findNodeByNad(&db_, nad, 0, &index), 0);
    EXPECT_EQ(findNodeByInitialNad(&db_, nad, &index), 0);
    EXPECT_EQ(index, kUntouched);
  }
  uint32_t first = addNodeWithNad("First", 0x11);
  addNodeWithNad("Second", 0x11);
  uint32_t index = kUntouched;
  // Two defined nodes share this NAD; the one added earlier is returned, and the two undefined
  // candidates before it are passed over.
  EXPECT_EQ(findNodeByInitialNad(&db_, 0x11, &index), 1);
  EXPECT_EQ(index, first);
}

TEST_F(AssignmentTest, UndefinedFramesAreNeverFoundAndTheFirstDefinedWins) {
  addFrameWithId("OnlyNamed", 0x10, 0);
  uint32_t first = addFrameWithId("First", 0x10);
  addFrameWithId("Second", 0x10);
  uint32_t index = kUntouched;
  EXPECT_EQ(findFrameById(&db_, 0x10, 0, &index), 1);
  EXPECT_EQ(index, first);
  // Clearing the flag alone takes the frame out of the search, and the next defined frame with the
  // same identifier, added right after it, is found instead.
  getFrame(&db_, first)->defined = 0;
  EXPECT_EQ(findFrameById(&db_, 0x10, 0, &index), 1);
  EXPECT_EQ(index, first + 1);
}

// Growing the list fails: the previous assignment must stay open, or the
// node (frame) would answer to nothing from that generation on.
TEST_F(AssignmentTest, FailedAssignmentLeavesTheLatestOneHolding) {
  uint32_t node = addNodeWithNad("Door", 0x10);
  uint32_t frame = addFrameWithId("DoorStatus", 0x21);
  LdfNode* door = getNode(&db_, node);
  LdfFrame* status = getFrame(&db_, frame);
  // The count starts at 1 because addNodeWithNad already stored an entry for generation 0.
  // Repeating the same NAD still adds an entry, so the loop fills the list exactly to its initial
  // capacity.
  for (uint32_t g = 1; g < kInitialNadAssignments; ++g)
    ASSERT_EQ(addNadAssignment(&db_, door, 0x10, g), 1);
  ASSERT_EQ(size(&door->nadAssignments), kInitialNadAssignments);
  ASSERT_EQ(size(&status->idAssignments), 1u);
  ASSERT_EQ(addFrameIdAssignment(&db_, status, 0x21, 1), 1);
  ASSERT_EQ(size(&status->idAssignments), kInitialFrameIdAssignments);

  // Both lists are full, so the next entry in either needs memory, and every allocation from here
  // on fails until clearFaults.
  host_.arena().failFrom(nextAllocation());
  EXPECT_EQ(addNadAssignment(&db_, door, 0x20, 9), 0);
  EXPECT_EQ(addFrameIdAssignment(&db_, status, 0x22, 9), 0);
  host_.arena().clearFaults();

  EXPECT_EQ(size(&door->nadAssignments), kInitialNadAssignments);
  EXPECT_EQ(size(&status->idAssignments), kInitialFrameIdAssignments);
  uint32_t index = 0;
  // Finding the old values at generation 9 proves that their ranges were not closed at 9 before
  // the list failed to grow.
  EXPECT_EQ(findNodeByNad(&db_, 0x10, 9, &index), 1);
  EXPECT_EQ(findFrameById(&db_, 0x21, 9, &index), 1);

  ASSERT_EQ(addNadAssignment(&db_, door, 0x20, 9), 1);  // memory back: it grows
  index = 0;
  // Only now, with the new entry stored, does 0x10 end at generation 9.
  EXPECT_EQ(findNodeByNad(&db_, 0x10, 9, &index), 0);
  EXPECT_EQ(findNodeByNad(&db_, 0x20, 9, &index), 1);
}

}  // namespace
}  // namespace lindec
