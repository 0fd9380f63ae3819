// The layout the page reads its columns by: a column is read as doubles
// exactly when its values may need more than 32 bits.
#include "report/column_pack.h"

#include <gtest/gtest.h>

namespace lindec::report {
namespace {

TEST(ColumnPack, MarksTheColumnsThatNeedMoreThan32Bits) {
  struct Case {
    const char* name;
    bool delta;
    std::vector<int64_t> values;
    bool wide;
  } cases[] = {
      {"bytes", false, {0, 255, 7}, false},
      {"int32 ends", false, {INT32_MIN, INT32_MAX}, false},
      {"past int32", false, {0, int64_t{INT32_MAX} + 1}, true},
      {"below int32", false, {int64_t{INT32_MIN} - 1}, true},
      // Small steps still add up past 2^31 on the page.
      {"times", true, {1, 2, 3}, true},
      {"empty", false, {}, false},
  };
  ColumnPack pack;
  for (const Case& c : cases) {
    pack.begin(c.name, c.delta);
    for (int64_t v : c.values)
      pack.put(v);
    pack.end();
  }
  ASSERT_EQ(pack.layout().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(pack.layout()[i]["name"], cases[i].name);
    EXPECT_EQ(pack.layout()[i]["wide"], cases[i].wide) << cases[i].name;
  }
}

}  // namespace
}  // namespace lindec::report
