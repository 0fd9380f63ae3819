/*
 * Checks which rule of a signal encoding type applies to a raw value, or to an array value, which
 * is chosen without looking at a number. Each test builds a type from a short list of rules and
 * compares the position of the chosen rule with the expected one. List order decides between rules
 * that fit.
 */
#include "ldf/database_encoding.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "database_fixture.h"

namespace lindec {
namespace {

// Positions count from 0, so a negative number cannot be mistaken for a rule.
constexpr int kNone = -1;

class EncodingTest : public DatabaseTest {
 protected:
  struct Rule {
    uint8_t kind;
    uint16_t minValue;
    uint16_t maxValue;
  };

  // A defined type with these rules in this order.
  uint32_t addType(const char* name, std::initializer_list<Rule> rules, uint8_t defined = 1) {
    uint32_t index = 0;
    // A name already in the database yields its existing record, so types within one test need
    // different names or their rules would pile up in one list.
    EXPECT_EQ(findOrAddEncodingType(&db_, name, &index), 1);
    LdfEncodingType* type = getEncodingType(&db_, index);
    type->defined = defined;
    for (const Rule& rule : rules) {
      EncodingValue value;
      initEncodingValue(&value);
      value.kind = rule.kind;
      value.minValue = rule.minValue;
      // Only physical rules have an upper bound; for the other kinds the maxValue given in the
      // list is dropped. A logical rule keeps its single value in minValue.
      if (rule.kind == PhysicalValue) value.physical.maxValue = rule.maxValue;
      EXPECT_EQ(appendCopy(&type->values, &value, 1), 1);
    }
    return index;
  }
  // The position of the rule chosen for `raw`, or kNone.
  int chosen(uint32_t type, uint16_t raw) {
    const EncodingValue* rule = findEncodingValue(&db_, type, raw);
    return positionOf(type, rule);
  }
  int chosenForArray(uint32_t type) { return positionOf(type, findArrayEncodingValue(&db_, type)); }
  int positionOf(uint32_t type, const EncodingValue* rule) {
    // The null case must leave before the subtraction below, which is defined only for a pointer
    // into this type's own values.
    if (rule == nullptr) return kNone;
    return static_cast<int>(rule -
                            elementAt<EncodingValue>(&getEncodingType(&db_, type)->values, 0));
  }
};

TEST_F(EncodingTest, TheFirstRuleThatFitsWins) {
  uint32_t type = addType("Level", {{LogicalValue, 0, 0},
                                    {LogicalValue, 1, 0},
                                    {PhysicalValue, 2, 10},
                                    {LogicalValue, 7, 0},
                                    {PhysicalValue, 0x8000, 0xFFFF}});
  struct Case {
    uint16_t raw;
    int rule;
  };
  // Both ends of a physical range belong to it: 2 and 10 fit rule 2, while 11 fits none. Read as
  // signed 16-bit numbers, 0x8000 and 0xFFFF would be negative.
  const Case cases[] = {
      {0, 0},  {1, 1},      {2, 2},          {7, 2},  // the logical 7 comes too late
      {10, 2}, {11, kNone}, {0x7FFF, kNone}, {0x8000, 4}, {0xFFFF, 4},  // compared unsigned
  };
  for (const Case& c : cases)
    EXPECT_EQ(chosen(type, c.raw), c.rule) << "raw " << c.raw;
}

TEST_F(EncodingTest, BcdAndAsciiRulesFitEveryValueAndHideLaterRules) {
  uint32_t bcdFirst = addType("Bcd", {{BcdValue, 0, 0}, {LogicalValue, 5, 0}});
  uint32_t asciiLater =
      addType("Ascii", {{LogicalValue, 5, 0}, {AsciiValue, 0, 0}, {PhysicalValue, 0, 100}});
  for (uint16_t raw : {uint16_t{0}, uint16_t{5}, uint16_t{50}, uint16_t{0xFFFF}}) {
    EXPECT_EQ(chosen(bcdFirst, raw), 0) << raw;
    // The logical rule stands before the ASCII rule and so still wins for 5. The physical rule
    // would cover 0 and 50 but is not reached.
    EXPECT_EQ(chosen(asciiLater, raw), raw == 5 ? 0 : 1) << raw;
  }
}

TEST_F(EncodingTest, ArrayValuesTakeTheFirstBcdOrAsciiRule) {
  uint32_t plain = addType("Plain", {{LogicalValue, 0, 0}, {PhysicalValue, 0, 0xFFFF}});
  uint32_t mixed =
      addType("Mixed", {{PhysicalValue, 0, 0xFFFF}, {AsciiValue, 0, 0}, {BcdValue, 0, 0}});
  // A physical rule spanning the full 16-bit range still does not serve an array. In the mixed
  // type it is skipped, and ASCII at position 1 comes before BCD at 2.
  EXPECT_EQ(chosenForArray(plain), kNone);
  EXPECT_EQ(chosenForArray(mixed), 1);
}

// A rule whose statement broke off keeps kind 0, and a type whose block was
// never closed, or that does not exist, has no rule at all.
TEST_F(EncodingTest, UnsetRulesAndUndefinedTypesNeverFit) {
  uint32_t broken = addType("Broken", {{EncodingKindUnset, 3, 0}, {LogicalValue, 3, 0}});
  // The BCD rule would fit any value, so only the cleared defined flag can explain that nothing is
  // chosen.
  uint32_t open = addType("Open", {{BcdValue, 0, 0}}, 0);
  EXPECT_EQ(chosen(broken, 3), 1);
  EXPECT_EQ(chosen(broken, 0), kNone);
  EXPECT_EQ(chosen(open, 3), kNone);
  EXPECT_EQ(chosenForArray(open), kNone);
  // This index is one past the last type added, the nearest one that does not exist.
  EXPECT_EQ(chosen(open + 1, 3), kNone);
  EXPECT_EQ(chosenForArray(UINT32_MAX), kNone);
}

}  // namespace
}  // namespace lindec
