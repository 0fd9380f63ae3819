// The Signals and Diagnostic_signals sections: what a definition stores,
// the messages of wrong ones byte for byte, and memory exhaustion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ldf/database.h"
#include "ldf/database_lookup.h"
#include "ldf/parser.h"
#include "tests/ldf/grammar_signals_fixture.h"

namespace lindec {
namespace {

using testing_support::GrammarTest;
using Lines = std::vector<std::string>;
using Nodes = std::vector<uint32_t>;

// Runs short LDF texts through the parser and checks the messages with their positions, the
// records left in the database, and how a failed allocation ends the parse. The fixture puts each
// text behind the file header on the same line, so the expected line numbers count as in the text.
// Records are then looked up by name, and a missing signal fails the test. A master name or
// logical node that a text relies on has to be in the database before the parse, unless the text
// has its own Nodes section. The memory test works without the fixture, because it needs a new
// host and database for each fault.
class SignalsGrammarTest : public GrammarTest {};

TEST_F(SignalsGrammarTest, DefinitionsStoreSizeArrayFormPublisherAndSubscribers) {
  // The master's name must be known before the parse: M resolves to kMasterNode through it, while
  // ECU and S2 become ordinary nodes when the parser meets them.
  setMaster("M");
  EXPECT_EQ(parse("Signals {\n"
                  "  a: 8, 0, ECU, M, S2;\n"
                  "  b: 16, {0x32, 32}, M;\n"
                  "  c: 64, {}, ECU;\n"
                  "}\n"),
            1);
  EXPECT_EQ(messages(), Lines{});
  const LdfSignal& a = signal("a");
  EXPECT_EQ(a.flags, SignalDefined);
  EXPECT_EQ(a.sizeBits, 8);
  EXPECT_EQ(a.isByteArray, 0);
  EXPECT_EQ(a.publisher, nodeIndex("ECU"));
  EXPECT_EQ(subscribers(a), (Nodes{kMasterNode, nodeIndex("S2")}));
  // Published by the master, without subscribers, with an array init value.
  const LdfSignal& b = signal("b");
  EXPECT_EQ(b.flags, SignalDefined);
  EXPECT_EQ(b.isByteArray, 1);
  EXPECT_EQ(b.publisher, kMasterNode);
  EXPECT_EQ(subscribers(b), Nodes{});
  const LdfSignal& c = signal("c");  // an empty array is an array
  EXPECT_EQ(c.flags, SignalDefined);
  EXPECT_EQ(c.sizeBits, 64);
  EXPECT_EQ(c.isByteArray, 1);
}

// The edges are -128 and 255, which pass silently. Beyond them the low byte is kept and the signal
// still counts as defined: 300 - 256 = 44, -129 + 256 = 127, and 0x1FF masked with 0xFF is 255.
TEST_F(SignalsGrammarTest, SizesKeepTheirLowByteAfterAnOverflowWarning) {
  EXPECT_EQ(parse("Signals {\n"
                  "  s1: 255, 0, E;\n"
                  "  s2: 300, 0, E;\n"
                  "  s3: -129, 0, E;\n"
                  "  s4: 0x1FF, 0, E;\n"
                  "  s5: -128, 0, E;\n"
                  "}\n"),
            1);
  EXPECT_EQ(messages(),
            (Lines{
                at(3, 7) + " WARNING: token '300' overflows, only 8 bit values are allowed!",
                at(4, 7) + " WARNING: token '-129' overflows, only 8 bit values are allowed!",
                at(5, 7) + " WARNING: token '0x1FF' overflows, only 8 bit values are allowed!",
            }));
  EXPECT_EQ(signal("s1").sizeBits, 255);
  EXPECT_EQ(signal("s2").sizeBits, 44);
  EXPECT_EQ(signal("s3").sizeBits, 127);
  EXPECT_EQ(signal("s4").sizeBits, 255);
  EXPECT_EQ(signal("s5").sizeBits, 128);
  EXPECT_EQ(signal("s2").flags, SignalDefined);
}

// Each broken statement draws an error at the unexpected token and an INFO line at the token where
// skipping stopped, columns 10 and 14 for n2. If the unexpected token itself ends the skip, both
// show the same position, as for n1 at column 11.
TEST_F(SignalsGrammarTest, MalformedDefinitionsNameWhatWasExpected) {
  EXPECT_EQ(parse("Signals {\n"
                  "  n1: 8, 0;\n"
                  "  n2: 8, x, E;\n"
                  "  n3 8, 0, E;\n"
                  "  5: 8, 0, E;\n"
                  "  n4: 8, 0, E, ;\n"
                  "  n5: 8, 0, E\n"
                  "}\n"),
            1);
  // Five of the six statements resume inside the block. n5 lacks its ';', so the '}' ends the skip
  // and closes Signals too.
  const std::string skippedInSignals =
      " INFO: tokens skipped till token ';', context is now 'SIGNALS'.";
  EXPECT_EQ(messages(),
            (Lines{
                at(2, 11) + " ERROR: expected token ',' in 'SIGNALDEF' context, but found ';'!",
                at(2, 11) + skippedInSignals,
                at(3, 10) + " ERROR: expected token '{', 'number', 'hexnumber' in 'SIGNALDEF' "
                            "context, but found 'identifier' 'x'!",
                at(3, 14) + skippedInSignals,
                at(4, 6) + " ERROR: expected token ':' in 'SIGNALDEF' context, but found "
                           "'number', 'float' '8'!",
                at(4, 13) + skippedInSignals,
                at(5, 3) + " ERROR: expected 'SIGNALS' context, but found 'number', 'float' '5'!",
                at(5, 13) + skippedInSignals,
                at(6, 16) + " ERROR: expected token 'identifier' in 'SIGNALDEF' context, but "
                            "found ';'!",
                at(6, 16) + skippedInSignals,
                at(8, 1) + " ERROR: expected token ';', ',' in 'SIGNALDEF' context, but found '}'!",
                at(8, 1) + " INFO: tokens skipped till token '}', context is now 'GLOBAL'.",
            }));
  // A record is made as soon as the name is read, so all five can be looked up, but SignalDefined
  // is set only once the statement is complete.
  for (const char* name : {"n1", "n2", "n3", "n4", "n5"}) {
    EXPECT_EQ(signal(name).flags & SignalDefined, 0) << name;
  }
  uint32_t unused = 0;
  EXPECT_EQ(findSignal(&database_, "5", &unused), 0);
}

// A ',' right before the array's '}' is refused. After the array the
// statement must go on with ',': a '}' there is reported and then closes
// the Signals block, rather than closing it silently with the signal
// half-read.
TEST_F(SignalsGrammarTest, ArrayInitValuesEndOnlyAfterANumber) {
  // For t1 skipping stops at the array's own '}' in column 16, so the remaining ', E;' is read as
  // a new statement and draws a second error. For t2 the '}' in column 24 returns the parser to
  // GLOBAL, where the next Signals section can open.
  EXPECT_EQ(parse("Signals {\n"
                  "  t1: 8, {1, 2,}, E;\n"
                  "  t2: 16, {0x01, 0x02} }\n"
                  "Signals { t3: 8, {7}, E; }\n"),
            1);
  EXPECT_EQ(messages(),
            (Lines{
                at(2, 16) + " ERROR: expected token 'number', 'hexnumber' in "
                            "'SIGNALDEF_INITVALUES' context, but found '}'!",
                at(2, 16) + " INFO: tokens skipped till token '}', context is now 'SIGNALS'.",
                at(2, 17) + " ERROR: expected 'SIGNALS' context, but found ','!",
                at(2, 20) + " INFO: tokens skipped till token ';', context is now 'SIGNALS'.",
                at(3, 24) + " ERROR: expected token ',' in 'SIGNALDEF' context, but found '}'!",
                at(3, 24) + " INFO: tokens skipped till token '}', context is now 'GLOBAL'.",
            }));
  EXPECT_EQ(signal("t1").flags, 0);
  EXPECT_EQ(signal("t2").flags, 0);
  // The array form is stored while the init value is read, before the statement broke off. Fields
  // of a signal without SignalDefined may therefore hold partial data.
  EXPECT_EQ(signal("t2").isByteArray, 1);
  EXPECT_EQ(signal("t3").flags, SignalDefined);
  EXPECT_EQ(reader_.parser.depth, 0u);
}

// The first complete definition wins. Both sections share one set of signal names, so the entry in
// Diagnostic_signals is a duplicate as well.
TEST_F(SignalsGrammarTest, ASecondDefinitionIsSkippedWithAWarning) {
  EXPECT_EQ(parse("Signals {\n"
                  "  a: 8, 0, E;\n"
                  "  a: 16, 1, E;\n"
                  "  a: 16, {1, 2}, E;\n"
                  "}\n"
                  "Diagnostic_signals {\n"
                  "  a: 8, 0;\n"
                  "}\n"),
            1);
  // Skipping an array init value stops at its '}'; the rest of the
  // statement then draws one error of its own.
  EXPECT_EQ(messages(),
            (Lines{
                at(3, 3) + " WARNING: signal 'a' is already defined => skipped!",
                at(3, 14) + " INFO: tokens skipped till token ';', context is now 'SIGNALS'.",
                at(4, 3) + " WARNING: signal 'a' is already defined => skipped!",
                at(4, 15) + " INFO: tokens skipped till token '}', context is now 'SIGNALS'.",
                at(4, 16) + " ERROR: expected 'SIGNALS' context, but found ','!",
                at(4, 19) + " INFO: tokens skipped till token ';', context is now 'SIGNALS'.",
                at(7, 3) + " WARNING: signal 'a' is already defined => skipped!",
                at(7, 10) + " INFO: tokens skipped till token ';', context is now "
                            "'DIAGNOSTIC_SIGNALS'.",
            }));
  EXPECT_EQ(signal("a").sizeBits, 8);
  EXPECT_EQ(signal("a").isByteArray, 0);
}

// A definition that broke off leaves nothing behind for the one that
// completes later; a representation read before stays attached.
TEST_F(SignalsGrammarTest, ADefinitionAfterABrokenOneStartsAfresh) {
  // The missing ',' between S1 and S2 breaks the first definition after its size, array form,
  // publisher and one subscriber were read. As r is not yet flagged as defined, the next statement
  // counts as its definition and not as a duplicate.
  EXPECT_EQ(parse("Signal_representation { T: r; }\n"
                  "Signals {\n"
                  "  r: 16, {1, 2}, E, S1 S2;\n"
                  "  r: 8, 0, F;\n"
                  "}\n"),
            1);
  EXPECT_EQ(messages().size(), 2u);
  const LdfSignal& r = signal("r");
  EXPECT_EQ(r.flags, SignalDefined | SignalRepresented);
  EXPECT_EQ(r.encodingType, typeIndex("T"));
  EXPECT_EQ(r.sizeBits, 8);
  EXPECT_EQ(r.isByteArray, 0);
  EXPECT_EQ(r.publisher, nodeIndex("F"));
  // Empty means that S1 was dropped when the second definition began.
  EXPECT_EQ(subscribers(r), Nodes{});
}

TEST_F(SignalsGrammarTest, LogicalNodesAreStoredAsTheirCompositeNode) {
  setMaster("M");
  // L2 points to L and L to C, so a name has to be followed to the end of its chain, not one step.
  // C is made first because L stores its index.
  const uint32_t composite = addNode("C", Defined);
  const uint32_t logical = addNode("L", Logical, composite);
  addNode("L2", Logical, logical);  // a chain of two
  EXPECT_EQ(parse("Signals {\n"
                  "  x: 8, 0, L2, L, M, S;\n"
                  "}\n"),
            1);
  const LdfSignal& x = signal("x");
  EXPECT_EQ(x.publisher, composite);
  EXPECT_EQ(subscribers(x), (Nodes{composite, kMasterNode, nodeIndex("S")}));
}

class CompositeSignalsTest : public GrammarTest {
 protected:
  // Set in the constructor, because SetUp runs later and already hands the name to initDatabase.
  CompositeSignalsTest() { compositeConfig_ = "Cfg"; }
};

// Names are resolved to node indexes while a statement is read, and the composite section does not
// go back over stored signals. The same L therefore gives its own index in the first signal and
// that of C in the second.
TEST_F(CompositeSignalsTest, OnlySignalsReadAfterTheCompositeSectionAreMapped) {
  EXPECT_EQ(parse("LIN_language_version = \"2.1\";\n"
                  "Nodes { Master: M, 5 ms, 0.1 ms; Slaves: C, L; }\n"
                  "Signals { before: 8, 0, L, L; }\n"
                  "composite { configuration Cfg { C { L; } } }\n"
                  "Signals { after: 8, 0, L, L, M; }\n"),
            1);
  EXPECT_EQ(messages(), Lines{});
  const uint32_t logical = nodeIndex("L");
  const uint32_t composite = nodeIndex("C");
  EXPECT_EQ(signal("before").publisher, logical);
  EXPECT_EQ(subscribers(signal("before")), Nodes{logical});
  EXPECT_EQ(signal("after").publisher, composite);
  EXPECT_EQ(subscribers(signal("after")), (Nodes{composite, kMasterNode}));
}

TEST_F(SignalsGrammarTest, DiagnosticSignalsHaveASizeAndAPlainInitValueOnly) {
  // The '{' of WithArray is refused and skipping stops at the '}' in column 19. The ';' in column
  // 20 then draws an error of its own and also ends that skip, so two lines show the same
  // position.
  EXPECT_EQ(parse("Diagnostic_signals {\n"
                  "  MasterReqB0: 8, 0x3C;\n"
                  "  WithArray: 8, {1};\n"
                  "  WithPublisher: 8, 0, E;\n"
                  "}\n"),
            1);
  const std::string inDiagnostic = "context is now 'DIAGNOSTIC_SIGNALS'.";
  EXPECT_EQ(messages(),
            (Lines{
                at(3, 17) + " ERROR: expected token 'number', 'hexnumber' in "
                            "'DIAGNOSTIC_SIGNALDEF' context, but found '{'!",
                at(3, 19) + " INFO: tokens skipped till token '}', " + inDiagnostic,
                at(3, 20) + " ERROR: expected 'DIAGNOSTIC_SIGNALS' context, but found ';'!",
                at(3, 20) + " INFO: tokens skipped till token ';', " + inDiagnostic,
                at(4, 22) + " ERROR: expected token ';' in 'DIAGNOSTIC_SIGNALDEF' context, but "
                            "found ','!",
                at(4, 25) + " INFO: tokens skipped till token ';', " + inDiagnostic,
            }));
  const LdfSignal& request = signal("MasterReqB0");
  EXPECT_EQ(request.flags, SignalDefined);
  EXPECT_EQ(request.sizeBits, 8);
  EXPECT_EQ(request.isByteArray, 0);
  EXPECT_EQ(subscribers(request), Nodes{});
  EXPECT_EQ(signal("WithArray").flags, 0);
  EXPECT_EQ(signal("WithPublisher").flags, 0);
  // E was passed over while skipping and must not have created a node.
  uint32_t unused = 0;
  EXPECT_EQ(findNode(&database_, "E", &unused), 0);
}

// Every allocation the four sections make, failed once and failed from
// there on: the parse ends at once with DataMemory, and a run without a
// fault reads everything.
TEST(SignalsGrammarMemory, EveryFailedAllocationEndsTheParseWithDataMemory) {
  testing_support::ScratchDir dir;
  // The six subscribers, the six encoding rules and the names u and U, first met in the last
  // section, give the parser records and lists to allocate.
  const std::string path = dir.write("memory.ldf",
                                     "LIN_description_file;\n"
                                     "Signals { a: 8, {1, 2}, P, S1, S2, S3, S4, S5, S6; }\n"
                                     "Diagnostic_signals { d: 8, 0; }\n"
                                     "Signal_encoding_types { T {\n"
                                     "  logical_value, 0, \"a\"; logical_value, 1; bcd_value;\n"
                                     "  ascii_value; physical_value, 0, 9, 1, 0; bcd_value;\n"
                                     "} }\n"
                                     "Signal_representation { T: a, d, u; U: a; }\n");
  // With a single fault later allocations succeed, which would expose a parser that carries on
  // regardless. With all later ones failing too, the way out must manage without new memory.
  for (bool failFromThere : {false, true}) {
    // The number of allocations is not known beforehand, so n grows until a parse finishes before
    // reaching its fault.
    for (uint64_t n = 1;; ++n) {
      host::Host host;
      LinDecoder decoder{};
      ASSERT_EQ(initDecoder(&decoder, host.proto()), 1);
      LdfDatabase database{};
      ASSERT_EQ(initDatabase(&database, ownerOf(&decoder), nullptr), 1);
      LdfReader reader{};
      ASSERT_EQ(openReader(&reader, &decoder.log, path.c_str(), kReadBufferSize), 1);
      // Counted after the setup, so n = 1 is the first allocation made by the parse itself.
      const uint64_t fault = host.arena().allocations() + n;
      failFromThere ? host.arena().failFrom(fault) : host.arena().failAllocation(fault);
      const int result = parseLdf(&reader, &database);
      const bool faulted = host.arena().allocations() >= fault;
      // Read before closeReader, so the check does not depend on what closing does to the reader.
      const ReaderStatus status = reader.status;
      closeReader(&reader);
      if (!faulted) {
        EXPECT_EQ(result, 1);
        // The third signal is u, known through its representation alone, as is U among the
        // encoding types.
        EXPECT_EQ(size(&database.signals), 3u);
        EXPECT_EQ(size(&database.encodingTypes), 2u);
        // Ending at n = 1 would mean that no fault was ever injected.
        ASSERT_GT(n, 1u);
        break;
      }
      EXPECT_EQ(result, 0) << "allocation " << n;
      EXPECT_EQ(status, ReaderStatus::DataMemory) << "allocation " << n;
    }
  }
}

}  // namespace
}  // namespace lindec
