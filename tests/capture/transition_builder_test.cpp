// Taking the builder's list from the front while samples still arrive
// gives the list it would have finished with.
#include "capture/transition_builder.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/capture/test_files.h"

namespace lindec::capture {
namespace {

using test::edges;

// A long run of changes taken as it grows, then a sample at the time of the
// last change that cancels it: the entry before must still be known after
// the taken ones are dropped.
TEST(TransitionBuilder, TakingAsItGoesKeepsWhatALaterSampleUndoes) {
  for (int run : {1, 2, 4095, 4096, 5000, 9000}) {
    TransitionBuilder taken;
    TransitionBuilder whole;
    std::vector<host::Transition> front;
    for (int i = 0; i <= run; ++i) {
      for (TransitionBuilder* b : {&taken, &whole})
        b->sample(i * 10, static_cast<uint8_t>(i % 2));
      taken.take(&front, 1000000);
    }
    for (TransitionBuilder* b : {&taken, &whole}) {
      b->sample(run * 10, static_cast<uint8_t>((run + 1) % 2));
      b->sample(run * 10 + 5, static_cast<uint8_t>((run + 1) % 2));
    }
    taken.end();
    taken.take(&front, 1000000);
    EXPECT_EQ(taken.held(), 0u);
    EXPECT_EQ(edges(front), edges(whole.finish())) << "run " << run;
  }
}

}  // namespace
}  // namespace lindec::capture
