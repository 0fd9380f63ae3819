// The synthesiser's own check on lin/'s arithmetic: it refuses identifiers
// a frame cannot have.
#include "synth/lin_math.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace lindec::synth {
namespace {

TEST(ProtectedId, RejectsIdentifiersWiderThanSixBits) {
  EXPECT_EQ(protectedId(0x3F), 0xBF);
  EXPECT_THROW(protectedId(0x40), std::invalid_argument);
  EXPECT_THROW(protectedId(0xFF), std::invalid_argument);
}

}  // namespace
}  // namespace lindec::synth
