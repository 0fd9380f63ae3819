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
// the taken ones are dropped. A live input takes every entry but the last,
// and the last too once a later time was read (extendTo, now and then).
TEST(TransitionBuilder, TakingAsItGoesKeepsWhatALaterSampleUndoes) {
  for (bool live : {false, true}) {
    for (int run : {1, 2, 4095, 4096, 5000, 9000}) {
      TransitionBuilder taken;
      TransitionBuilder whole;
      std::vector<host::Transition> front;
      for (int i = 0; i <= run; ++i) {
        for (TransitionBuilder* b : {&taken, &whole})
          b->sample(i * 10, static_cast<uint8_t>(i % 2));
        if (live && i < run && i % 3 == 0) taken.extendTo(i * 10 + 1);
        if (live) {
          taken.takeLive(&front, 1000000);
        } else {
          taken.take(&front, 1000000);
        }
      }
      for (TransitionBuilder* b : {&taken, &whole}) {
        b->sample(run * 10, static_cast<uint8_t>((run + 1) % 2));
        b->sample(run * 10 + 5, static_cast<uint8_t>((run + 1) % 2));
      }
      taken.end();
      taken.take(&front, 1000000);
      EXPECT_EQ(taken.held(), 0u);
      EXPECT_EQ(edges(front), edges(whole.finish())) << "run " << run << (live ? ", live" : "");
    }
  }
}

}  // namespace
}  // namespace lindec::capture
