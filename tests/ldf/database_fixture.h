// A database in host memory, with helpers that build the records a test
// needs the way the parser leaves them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "host/host.h"
#include "ldf/database.h"
#include "ldf/database_assignments.h"
#include "ldf/database_lookup.h"

namespace lindec {

class DatabaseTest : public testing::Test {
 protected:
  host::Host host_;
  ProtoHost* proto_ = host_.proto();
  HostOwner owner_ = &proto_;
  LdfDatabase db_{};

  void SetUp() override { ASSERT_EQ(initDatabase(&db_, owner_, nullptr), 1); }

  // The number the host gives the next allocation, for fault injection.
  uint64_t nextAllocation() { return host_.arena().allocations() + 1; }

  uint32_t addNode(const char* name, uint8_t state = Defined) {
    uint32_t index = 0;
    EXPECT_EQ(findOrAddNode(&db_, name, &index), 1);
    getNode(&db_, index)->state = state;
    return index;
  }
  // A node as Node_attributes leaves it: its NAD from the file at generation 0.
  uint32_t addNodeWithNad(const char* name, uint8_t nad, uint8_t state = Defined) {
    uint32_t index = addNode(name, state);
    LdfNode* node = getNode(&db_, index);
    node->initialNad = nad;
    EXPECT_EQ(addNadAssignment(&db_, node, nad, 0), 1);
    return index;
  }
  uint32_t addFrameWithId(const char* name, uint8_t id, uint8_t defined = 1) {
    uint32_t index = 0;
    EXPECT_EQ(findOrAddFrame(&db_, name, &index), 1);
    LdfFrame* frame = getFrame(&db_, index);
    frame->defined = defined;
    frame->kind = Unconditional;
    EXPECT_EQ(addFrameIdAssignment(&db_, frame, id, 0), 1);
    return index;
  }
};

}  // namespace lindec
