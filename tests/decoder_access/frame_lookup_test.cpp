// The host tools' lookup of a frame by identifier and generation.
#include "decoder_access/frame_lookup.h"

#include <gtest/gtest.h>

#include "tests/ldf/database_fixture.h"

namespace lindec::access {
namespace {

class FrameLookup : public DatabaseTest {};

// A frame given a new identifier at generation 2 answers by its old one
// before and by its new one from then on; the identifier it gave up names
// nothing, and an index is written only for a frame found.
TEST_F(FrameLookup, ByIdentifierAtEachGeneration) {
  const uint32_t status = addFrameWithId("Status", 0x21);
  addFrameWithId("Draft", 0x30, /*defined=*/0);
  ASSERT_EQ(addFrameIdAssignment(&db_, getFrame(&db_, status), 0x22, 2), 1);
  struct Case {
    uint8_t id;
    uint32_t generation;
    bool found;
  };
  const Case cases[] = {
      {0x21, kFileGeneration, true},
      {0x21, 1, true},
      {0x21, 2, false},
      {0x22, 1, false},
      {0x22, 2, true},
      {0x22, 9, true},
      {0x30, 0, false},
      {0x3F, 0, false},
      {0xE1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << int{c.id} << " at " << c.generation);
    uint32_t index = 0xFFFF;
    const LdfFrame* frame = frameByIdAt(&db_, c.id, c.generation, &index);
    EXPECT_EQ(frame != nullptr, c.found);
    EXPECT_EQ(index, c.found ? status : 0xFFFFu);
  }
}

TEST_F(FrameLookup, NoDatabaseNoFrame) {
  uint32_t index = 7;
  EXPECT_EQ(frameByIdAt(nullptr, 0x21, 0, &index), nullptr);
  EXPECT_EQ(index, 7u);
}

}  // namespace
}  // namespace lindec::access
