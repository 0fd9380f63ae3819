// The Signal_encoding_types and Signal_representation sections: the four
// rule kinds with their fields, broken rules, representations of types and
// signals defined later or never, and a real file with every rule kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ldf/database.h"
#include "ldf/database_encoding.h"
#include "ldf/database_lookup.h"
#include "tests/ldf/grammar_signals_fixture.h"

namespace lindec {
namespace {

using testing_support::GrammarTest;
using Lines = std::vector<std::string>;

// Adds nothing to its base; the name of its own groups these tests as a separate suite.
class EncodingsGrammarTest : public GrammarTest {};

// Rules are appended as they are read, so the number passed to rule() is the position of the rule
// in the text.
TEST_F(EncodingsGrammarTest, TheFourRuleKindsStoreTheirFieldsInFileOrder) {
  EXPECT_EQ(parse("Signal_encoding_types {\n"
                  "  T {\n"
                  "    logical_value, 0, \"off\";\n"
                  "    logical_value, 0x1F;\n"
                  "    physical_value, 1, 63, 0.0625, -7, \"Volt\";\n"
                  "    physical_value, 64, 191, 1, 11.5;\n"
                  "    bcd_value;\n"
                  "    ascii_value;\n"
                  "  }\n"
                  "}\n"),
            1);
  EXPECT_EQ(messages(), Lines{});
  const LdfEncodingType& t = type("T");
  EXPECT_EQ(t.defined, 1);
  ASSERT_EQ(size(&t.values), 6u);
  EXPECT_EQ(rule(t, 0).kind, LogicalValue);
  // minValue holds the one raw value of a logical rule as well as the lower bound of a physical
  // one.
  EXPECT_EQ(rule(t, 0).minValue, 0);
  EXPECT_STREQ(rule(t, 0).text, "off");
  EXPECT_EQ(rule(t, 1).kind, LogicalValue);
  EXPECT_EQ(rule(t, 1).minValue, 0x1F);
  // The text is optional: the rule with 0x1F ends after its value and its text stays empty.
  EXPECT_STREQ(rule(t, 1).text, "");
  // The fields come in the order minimum 1, maximum 63, scale 0.0625, offset -7 and last the unit.
  const EncodingValue& volts = rule(t, 2);
  EXPECT_EQ(volts.kind, PhysicalValue);
  EXPECT_EQ(volts.minValue, 1);
  EXPECT_EQ(volts.physical.maxValue, 63);
  EXPECT_DOUBLE_EQ(volts.physical.scale, 0.0625);
  // Whole numbers are accepted where a float is expected: the offset -7 here and the scale 1 of
  // the next rule both arrive as doubles.
  EXPECT_DOUBLE_EQ(volts.physical.offset, -7.0);
  EXPECT_STREQ(volts.physical.unit, "Volt");
  const EncodingValue& plain = rule(t, 3);  // ends after its offset: no unit
  EXPECT_EQ(plain.kind, PhysicalValue);
  EXPECT_EQ(plain.minValue, 64);
  EXPECT_EQ(plain.physical.maxValue, 191);
  EXPECT_DOUBLE_EQ(plain.physical.scale, 1.0);
  EXPECT_DOUBLE_EQ(plain.physical.offset, 11.5);
  EXPECT_STREQ(plain.physical.unit, "");
  // BCD and ASCII rules carry no fields, so the kind is all there is to check.
  EXPECT_EQ(rule(t, 4).kind, BcdValue);
  EXPECT_EQ(rule(t, 5).kind, AsciiValue);
}

TEST_F(EncodingsGrammarTest, RawValuesKeepTheirLow16BitsAfterAnOverflowWarning) {
  EXPECT_EQ(parse("Signal_encoding_types {\n"
                  "  T {\n"
                  "    logical_value, 70000, \"big\";\n"
                  "    physical_value, -40000, 65535, 1, 0;\n"
                  "  }\n"
                  "}\n"),
            1);
  // An overflow is only a warning: the value is cut down, the rule is kept and the parse still
  // returns 1. The position is that of the number itself, such as column 20 for 70000 after four
  // blanks, the keyword, the comma and a blank.
  EXPECT_EQ(messages(),
            (Lines{
                at(3, 20) + " WARNING: token '70000' overflows, only 16 bit values are allowed!",
                at(4, 21) + " WARNING: token '-40000' overflows, only 16 bit values are allowed!",
            }));
  // 70000 - 65536 = 4464.
  EXPECT_EQ(rule(type("T"), 0).minValue, 4464);
  // -40000 + 65536 = 25536, the low 16 bits of the negative number read as unsigned.
  EXPECT_EQ(rule(type("T"), 1).minValue, 25536);
  // 65535 is the largest number that fits 16 bits and therefore draws no warning.
  EXPECT_EQ(rule(type("T"), 1).physical.maxValue, 65535);
}

// A broken rule never renders a value: a logical rule that has its value
// keeps it, while a physical rule gets its kind only with its offset, so
// that one whose scale could not be read is not taken for a scale of 0.
// BCD and ASCII rules get theirs from the ';'. A type whose '}' is reached
// through recovery stays undefined.
TEST_F(EncodingsGrammarTest, BrokenRulesAreReportedAndMatchNothing) {
  // Syntax errors go to the log and do not fail the parse, which still returns 1 after recovering
  // from each of the five broken rules.
  EXPECT_EQ(parse("Signal_encoding_types {\n"
                  "  T {\n"
                  "    enum_value, 1;\n"
                  "    logical_value, 2, off;\n"
                  "    physical_value, 0, 255, 5.6e-04, 0, \"Ohm\";\n"
                  "    bcd_value, 1;\n"
                  "  }\n"
                  "  U { ascii_value }\n"
                  "}\n"),
            1);
  // The lines come in pairs: the error stands at the token that did not fit, the information at
  // the token where skipping stopped. For enum_value these are columns 5 and 18, the latter being
  // its ';'. In U both stand at column 19, because the unexpected '}' is itself the token at which
  // recovery stops.
  EXPECT_EQ(messages(),
            (Lines{
                at(3, 5) + " ERROR: expected 'SIGNALENCODINGTYPE_DEF' context, but found "
                           "'identifier' 'enum_value'!",
                at(3, 18) + " INFO: tokens skipped till token ';', context is now "
                            "'SIGNALENCODINGTYPE_DEF'.",
                at(4, 23) + " ERROR: expected token 'string' in "
                            "'SIGNALENCODINGTYPEDEF_LOGICAL_VALUE' context, but found "
                            "'identifier' 'off'!",
                at(4, 26) + " INFO: tokens skipped till token ';', context is now "
                            "'SIGNALENCODINGTYPE_DEF'.",
                at(5, 29) + " ERROR: expected token 'float' in "
                            "'SIGNALENCODINGTYPEDEF_PHYSICAL_VALUE' context, but found "
                            "'UNKNOWN TOKEN' '5.6e-04'!",
                at(5, 46) + " INFO: tokens skipped till token ';', context is now "
                            "'SIGNALENCODINGTYPE_DEF'.",
                at(6, 14) + " ERROR: expected token ';' in 'SIGNALENCODINGTYPEDEF_BCD_VALUE' "
                            "context, but found ','!",
                at(6, 17) + " INFO: tokens skipped till token ';', context is now "
                            "'SIGNALENCODINGTYPE_DEF'.",
                at(8, 19) + " ERROR: expected token ';' in 'SIGNALENCODINGTYPEDEF_ASCII_VALUE' "
                            "context, but found '}'!",
                at(8, 19) + " INFO: tokens skipped till token '}', context is now "
                            "'SIGNAL_ENCODING_TYPES'.",
            }));
  const LdfEncodingType& t = type("T");
  EXPECT_EQ(t.defined, 1);
  // Four lines leave three rules: enum_value is no known keyword and adds nothing, while the other
  // three stay in the list although they broke off later.
  ASSERT_EQ(size(&t.values), 3u);
  EXPECT_EQ(rule(t, 0).kind, LogicalValue);
  EXPECT_STREQ(rule(t, 0).text, "");
  EXPECT_EQ(rule(t, 1).kind, EncodingKindUnset);
  EXPECT_EQ(rule(t, 2).kind, EncodingKindUnset);
  const uint32_t index = typeIndex("T");
  // The value 2 was read before the text turned out to lack its quotes, so the logical rule still
  // matches it.
  EXPECT_EQ(findEncodingValue(&database_, index, 2), &rule(t, 0));
  // 7 lies within the bounds 0 to 255 of the broken physical rule, but a rule without a kind
  // matches nothing.
  EXPECT_EQ(findEncodingValue(&database_, index, 7), nullptr);
  // The rule that broke off after bcd_value has no kind either, so the array lookup finds nothing
  // in this type.
  EXPECT_EQ(findArrayEncodingValue(&database_, index), nullptr);
  EXPECT_EQ(type("U").defined, 0);
  EXPECT_EQ(rule(type("U"), 0).kind, EncodingKindUnset);
}

// The representation is read first and creates its signals and types by name; the later sections
// have to find those records and complete them instead of adding second ones.
TEST_F(EncodingsGrammarTest, RepresentationsAttachTypesDefinedLaterOrNever) {
  EXPECT_EQ(parse("Signal_representation { Later: s, t; Never: ghost; }\n"
                  "Signals { s: 8, 0, E; t: 4, 0, E; }\n"
                  "Signal_encoding_types {\n"
                  "  Later { logical_value, 0, \"a\"; }\n"
                  "  Later { logical_value, 1, \"b\"; }\n"
                  "}\n"),
            1);
  EXPECT_EQ(messages(), Lines{});
  const uint32_t later = typeIndex("Later");
  const uint32_t never = typeIndex("Never");
  for (const char* name : {"s", "t"}) {
    // The flags are separate bits set by separate sections: SignalRepresented comes first here,
    // and the definition that follows must add SignalDefined without clearing it.
    EXPECT_EQ(signal(name).flags, SignalDefined | SignalRepresented) << name;
    EXPECT_EQ(signal(name).encodingType, later) << name;
  }
  // A second block of the same name adds its rules after the first's.
  EXPECT_EQ(size(&database_.encodingTypes), 2u);
  const LdfEncodingType& t = type("Later");
  EXPECT_EQ(t.defined, 1);
  ASSERT_EQ(size(&t.values), 2u);
  EXPECT_STREQ(rule(t, 0).text, "a");
  EXPECT_STREQ(rule(t, 1).text, "b");
  // Only named: created undefined, for the link pass to report.
  EXPECT_EQ(signal("ghost").flags, SignalRepresented);
  EXPECT_EQ(signal("ghost").encodingType, never);
  EXPECT_EQ(type("Never").defined, 0);
}

// The quoted context tells how far an entry got: an error inside a begun entry names
// SIGNALREPRESENTATION_DEF, whereas a string in place of a type name begins no entry and names the
// section itself.
TEST_F(EncodingsGrammarTest, MalformedRepresentationsNameWhatWasExpected) {
  EXPECT_EQ(parse("Signal_representation {\n"
                  "  T a;\n"
                  "  T: b c;\n"
                  "  \"T\": d;\n"
                  "}\n"),
            1);
  // Each of the three recoveries stops at a ';' and returns to the section level, so they share
  // this ending and differ only in position.
  const std::string skipped =
      " INFO: tokens skipped till token ';', context is now "
      "'SIGNAL_REPRESENTATION'.";
  EXPECT_EQ(messages(),
            (Lines{
                at(2, 5) + " ERROR: expected token ':' in 'SIGNALREPRESENTATION_DEF' context, "
                           "but found 'identifier' 'a'!",
                at(2, 6) + skipped,
                at(3, 8) + " ERROR: expected token ';', ',' in 'SIGNALREPRESENTATION_DEF' "
                           "context, but found 'identifier' 'c'!",
                at(3, 9) + skipped,
                at(4, 3) + " ERROR: expected 'SIGNAL_REPRESENTATION' context, but found "
                           "'string' 'T'!",
                at(4, 9) + skipped,
            }));
  // A signal is attached as soon as its name is read; the error at c comes later and does not undo
  // it.
  EXPECT_EQ(signal("b").flags, SignalRepresented);
  uint32_t unused = 0;
  // Both names stand in skipped text or are themselves the rejected token, so no signal was
  // created for them.
  EXPECT_EQ(findSignal(&database_, "a", &unused), 0);
  EXPECT_EQ(findSignal(&database_, "d", &unused), 0);
}

// A real file with every rule kind. Its exponent-form scales are no float
// tokens: each of those five rules is reported and left without a kind.
TEST_F(EncodingsGrammarTest, RealFileWithEveryRuleKind) {
  EXPECT_EQ(parseFile(std::string(LINDEC_LDF_FIXTURES) + "/c4deszes__lin_encoders.ldf"), 1);
  // One rejected scale: where its token starts, how the message quotes it, and the column of the
  // ';' at which reading resumes.
  struct Broken {
    unsigned line, column;
    const char* text;
    unsigned semicolon;
  };
  const Broken broken[] = {{99, 29, "5.6785558246e-04", 55},
                           {100, 29, "7.654E-02", 48},
                           {101, 30, "3.778e02", 48},
                           {102, 30, "1.222E09", 48},
                           {103, 31, "3.5E+02", 48}};
  Lines expected;
  for (const Broken& b : broken) {
    expected.push_back(at(b.line, b.column) +
                       " ERROR: expected token 'float' in 'SIGNALENCODINGTYPEDEF_PHYSICAL_VALUE' "
                       "context, but found 'UNKNOWN TOKEN' '" +
                       b.text + "'!");
    expected.push_back(at(b.line, b.semicolon) +
                       " INFO: tokens skipped till token ';', context is now "
                       "'SIGNALENCODINGTYPE_DEF'.");
  }
  EXPECT_EQ(messages(), expected);

  const LdfSignal& bcd = signal("bcd_signal");
  EXPECT_EQ(bcd.flags, SignalDefined | SignalRepresented);
  EXPECT_EQ(bcd.sizeBits, 16);
  EXPECT_EQ(bcd.isByteArray, 1);
  // Publisher and subscribers are stored as node indices; the master has the constant kMasterNode
  // for its index.
  EXPECT_EQ(bcd.publisher, nodeIndex("remote_node"));
  EXPECT_EQ(subscribers(bcd), std::vector<uint32_t>{kMasterNode});
  EXPECT_EQ(bcd.encodingType, typeIndex("BCDEncoding"));
  EXPECT_EQ(signal("ascii_signal").encodingType, typeIndex("AsciiEncoding"));

  EXPECT_EQ(size(&database_.encodingTypes), 9u);
  // Broken rules do not keep their type from being defined: recovery at a ';' stays inside the
  // type, and its '}' then closes it in the normal way.
  for (uint32_t i = 0; i < size(&database_.encodingTypes); ++i) {
    EXPECT_EQ(getEncodingType(&database_, i)->defined, 1) << i;
  }
  const LdfEncodingType& battery = type("V_battery");
  ASSERT_EQ(size(&battery.values), 6u);
  EXPECT_EQ(rule(battery, 2).kind, PhysicalValue);
  // The rule covers raw values 64 to 191. With the LIN formula of raw value times scale plus
  // offset, a raw 100 stands for 100 * 0.0104 + 11 = 12.04 Volt.
  EXPECT_EQ(rule(battery, 2).minValue, 64);
  EXPECT_EQ(rule(battery, 2).physical.maxValue, 191);
  EXPECT_DOUBLE_EQ(rule(battery, 2).physical.scale, 0.0104);
  EXPECT_DOUBLE_EQ(rule(battery, 2).physical.offset, 11.0);
  EXPECT_STREQ(rule(battery, 2).physical.unit, "Volt");
  EXPECT_STREQ(rule(battery, 5).text, "invalid");
  EXPECT_EQ(rule(type("LightEncoding"), 1).physical.maxValue, 254);
  EXPECT_EQ(rule(type("BCDEncoding"), 0).kind, BcdValue);
  EXPECT_EQ(rule(type("AsciiEncoding"), 0).kind, AsciiValue);
  const LdfEncodingType& scientific = type("ScientificEncoding");
  // The five broken rules keep their places in the list, so the count matches the file although
  // none of them can match a value.
  ASSERT_EQ(size(&scientific.values), 5u);
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(rule(scientific, i).kind, EncodingKindUnset) << i;
  }
}

}  // namespace
}  // namespace lindec
