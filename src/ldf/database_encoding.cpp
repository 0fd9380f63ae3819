/*
 * Picks the rule that renders a raw value by walking the rules of an encoding type in file order.
 * Each rule's kind indexes a table that says how to judge it: one lookup calls a test on the
 * value, the other needs only the kind. The first rule accepted wins, so file order decides
 * between overlapping rules.
 */
#include "ldf/database_encoding.h"

#include <cstddef>

#include "ldf/database_lookup.h"

namespace lindec {

namespace {

// Counts on AsciiValue being the last kind; a new kind needs an entry in both tables, in enum
// order.
constexpr size_t kEncodingKinds = AsciiValue + 1;

using RuleFits = bool (*)(const EncodingValue& rule, uint16_t raw);

bool fitsNothing(const EncodingValue&, uint16_t) {
  return false;
}
bool fitsLogical(const EncodingValue& rule, uint16_t raw) {
  return rule.minValue == raw;
}
bool fitsPhysical(const EncodingValue& rule, uint16_t raw) {
  // Both ends belong to the range: a rule from 10 to 20 takes 20 but not 21.
  return rule.minValue <= raw && raw <= rule.physical.maxValue;
}
bool fitsEvery(const EncodingValue&, uint16_t) {
  return true;
}

// ORDER EncodingKind. A kind beyond the table, like an unset one, fits
// nothing.
constexpr RuleFits kRuleFits[] = {fitsNothing, fitsLogical, fitsPhysical, fitsEvery, fitsEvery};
static_assert(sizeof(kRuleFits) / sizeof(kRuleFits[0]) == kEncodingKinds);

// ORDER EncodingKind: the rules that render a byte array of any width.
constexpr bool kArrayRule[] = {false, false, false, true, true};
static_assert(sizeof(kArrayRule) / sizeof(kArrayRule[0]) == kEncodingKinds);

// The rules of a defined type, or null.
const RecordArray* definedRules(const LdfDatabase* database, uint32_t type) {
  const LdfEncodingType* record = getEncodingType(database, type);
  return record != nullptr && record->defined != 0 ? &record->values : nullptr;
}

}  // namespace

const EncodingValue* findEncodingValue(const LdfDatabase* database, uint32_t type, uint16_t raw) {
  const RecordArray* rules = definedRules(database, type);
  if (rules == nullptr) return nullptr;
  for (uint32_t i = 0; i < size(rules); ++i) {
    const EncodingValue* rule = elementAt<EncodingValue>(rules, i);
    // The bound is tested first because `kind` is a plain byte and indexes the table directly.
    if (rule->kind < kEncodingKinds && kRuleFits[rule->kind](*rule, raw)) return rule;
  }
  return nullptr;
}

const EncodingValue* findArrayEncodingValue(const LdfDatabase* database, uint32_t type) {
  const RecordArray* rules = definedRules(database, type);
  if (rules == nullptr) return nullptr;
  for (uint32_t i = 0; i < size(rules); ++i) {
    const EncodingValue* rule = elementAt<EncodingValue>(rules, i);
    if (rule->kind < kEncodingKinds && kArrayRule[rule->kind]) return rule;
  }
  return nullptr;
}

}  // namespace lindec
