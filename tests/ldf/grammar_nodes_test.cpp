// The Nodes, Node_attributes and composite sections: what they store, the
// forms the language and protocol versions decide, and their messages byte
// for byte.
#include "ldf/grammar_nodes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ldf/database.h"
#include "ldf/database_lookup.h"
#include "ldf/parser.h"
#include "tests/helpers/allocation_sweep.h"
#include "tests/ldf/reader_test_support.h"

namespace lindec {
namespace {

using testing_support::ReaderTest;

// Every text the tests parse starts with the header line.
const std::string kHeader = "LIN_description_file;\n";

// A frame's name and message id, as a configurable_frames entry holds them.
using FrameEntryValue = std::pair<std::string, uint16_t>;

class NodesGrammarTest : public ReaderTest {
 protected:
  // Parses the header line and `body` into a fresh database that asks for
  // the composite configuration `composite` (none when null).
  int parse(const std::string& body, const char* composite = nullptr) {
    // Tests that loop over cases call parse() repeatedly on the same reader_, so the reader of the
    // previous case is closed before a new text is opened.
    closeReader(&reader_);
    EXPECT_EQ(initDatabase(&database_, ownerOf(&decoder_), composite), 1);
    // The host's log keeps growing across the parses of one test. Remembering its length here,
    // before the text is opened, lets messages() leave out the lines of earlier cases.
    firstLine_ = host_.log().size();
    EXPECT_EQ(openText(kHeader + body), 1);
    path_ = reader_.fileName;
    // The result tells whether the parse ran to its end, not whether the text was correct: syntax
    // errors are logged and recovered from and still give 1. Exhausted memory gives 0.
    return parseLdf(&reader_, &database_);
  }

  // The parser's lines of the last parse: those after a location prefix.
  // The link pass's findings, which have none, belong to its own tests.
  std::vector<std::string> messages() const {
    std::vector<std::string> lines;
    for (size_t i = firstLine_; i < host_.log().size(); ++i) {
      // rfind with start position 0 can match only at index 0, so this is a prefix test that does
      // not search the rest of the line. The comma after the path belongs to the prefix.
      if (host_.log()[i].rfind("(" + path_ + ",", 0) == 0) lines.push_back(host_.log()[i]);
    }
    return lines;
  }
  // The location prefix as messages print it.
  std::string at(unsigned line, unsigned column) const {
    char prefix[400];
    std::snprintf(prefix, sizeof prefix, "(%s, %3u.%02u)", path_.c_str(), line, column);
    return prefix;
  }

  // The node's index; fails the test when there is none.
  uint32_t nodeIndex(const char* name) {
    uint32_t index = 0;
    // ASSERT_EQ cannot be used in a function that returns a value, so an unknown name is recorded
    // as a failure and the test runs on.
    EXPECT_EQ(findNode(&database_, name, &index), 1) << name;
    return index;
  }
  // The node's record, or null (also for the master).
  LdfNode* node(const char* name) {
    // Unlike nodeIndex(), an unknown name is no failure here. Callers either check the result for
    // null or dereference it at once where the node must exist.
    uint32_t index = 0;
    return findNode(&database_, name, &index) ? getNode(&database_, index) : nullptr;
  }
  bool hasNode(const char* name) {
    uint32_t index = 0;
    return findNode(&database_, name, &index) == 1;
  }
  // Collects the assigned NADs in stored order. The record must not be null. Each assignment is
  // also checked to have from and until at 0, so every call tests that an LDF node's NAD carries
  // no limits of its own.
  std::vector<uint8_t> nads(const LdfNode* record) {
    std::vector<uint8_t> held;
    for (uint32_t i = 0; i < size(&record->nadAssignments); ++i) {
      const NadAssignment* assignment = elementAt<NadAssignment>(&record->nadAssignments, i);
      EXPECT_EQ(assignment->from, 0u);
      EXPECT_EQ(assignment->until, 0u);
      held.push_back(assignment->nad);
    }
    return held;
  }
  // Turns the stored frame indices back into names through the database, so expectations need not
  // know in which order the frames were created. The record must not be null.
  std::vector<FrameEntryValue> configurableFrames(const LdfNode* record) {
    std::vector<FrameEntryValue> entries;
    for (uint32_t i = 0; i < size(&record->configurableFrames); ++i) {
      const ConfigurableFrame* entry = elementAt<ConfigurableFrame>(&record->configurableFrames, i);
      const char* name = frameName(&database_, entry->frameIndex);
      entries.emplace_back(name != nullptr ? name : "<none>", entry->messageId);
    }
    return entries;
  }

  LdfDatabase database_{};
  std::string path_;
  // Log length at the start of the last parse; messages() begins reading here.
  size_t firstLine_ = 0;
};

// Three names can be looked up afterwards but only two records exist. The master answers to the
// special index kMasterNode, while the slaves are numbered from 1 in the order of their first
// listing: LSM is 1, RSM is 2.
TEST_F(NodesGrammarTest, TheMasterIsNamedAndOnlySlavesGetRecords) {
  EXPECT_EQ(parse("Nodes {\n"
                  "  Master: CEM, 5 ms, 0.1 ms;\n"
                  "  Slaves: LSM, RSM, CEM;\n"
                  "  Slaves: LSM;\n"
                  "}\n"),
            1);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(messages().empty()) << messages().front();
  EXPECT_STREQ(database_.masterName, "CEM");
  EXPECT_DOUBLE_EQ(database_.masterTimeBase, 5.0);
  EXPECT_DOUBLE_EQ(database_.masterJitter, 0.1);
  // The master listed as a slave, and a slave listed twice, add nothing.
  ASSERT_EQ(size(&database_.nodes), 2u);
  EXPECT_EQ(nodeIndex("CEM"), kMasterNode);
  EXPECT_EQ(nodeIndex("LSM"), 1u);
  EXPECT_EQ(nodeIndex("RSM"), 2u);
  // A node listed under Slaves is merely named; it takes a Node_attributes block to make it
  // Defined.
  EXPECT_EQ(node("LSM")->state, NamedOnly);
}

TEST_F(NodesGrammarTest, AWrongNodesStatementIsSkippedToItsSemicolon) {
  struct Case {
    const char* statement;
    // messages and columns run in parallel: columns[i] is the column of messages[i], and both must
    // have the same length.
    std::vector<std::string> messages;  // after the prefix of line 3, column given
    std::vector<unsigned> columns;
  };
  const Case cases[] = {
      // Master and Slaves are matched exactly.
      {"master: CEM, 5 ms, 0.1 ms;",
       {" ERROR: expected 'NODES definition' context, but found 'identifier' 'master'!",
        " INFO: tokens skipped till token ';', context is now 'NODES definition'."},
       {3, 28}},
      {"slaves: A;",
       {" ERROR: expected 'NODES definition' context, but found 'identifier' 'slaves'!",
        " INFO: tokens skipped till token ';', context is now 'NODES definition'."},
       {3, 12}},
      {"Master: CEM, 5, 0.1 ms;",
       {" ERROR: expected token 'ms' in 'NODES_MASTERDEF' context, but found ','!",
        " INFO: tokens skipped till token ';', context is now 'NODES definition'."},
       {17, 25}},
      {"Master: CEM, 5 ms, 0.1 ms, 48 bits;",
       {" ERROR: expected token ';' in 'NODES_MASTERDEF' context, but found ','!",
        " INFO: tokens skipped till token ';', context is now 'NODES definition'."},
       {28, 37}},
      {"Slaves: A B;",
       {" ERROR: expected token ';', ',' in 'NODES_SLAVESDEF' context, but found "
        "'identifier' 'B'!",
        " INFO: tokens skipped till token ';', context is now 'NODES definition'."},
       {13, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    EXPECT_EQ(parse(std::string("Nodes {\n  ") + c.statement + "\n  Slaves: After;\n}\n"), 1);
    std::vector<std::string> expected;
    for (size_t i = 0; i < c.messages.size(); ++i) {
      expected.push_back(at(3, c.columns[i]) + c.messages[i]);
    }
    // Comparing the whole vectors checks the order and the number of messages too, so an
    // additional message fails the case just as a wrong text does.
    EXPECT_EQ(messages(), expected);
    EXPECT_TRUE(hasNode("After"));  // reading goes on after the statement
  }
}

// Uses every kind of attribute statement once in the quoted 2.1 form and expects silence. Some
// statements fill the record, while fault_state_signals and the timing values are read without
// being stored.
TEST_F(NodesGrammarTest, ANodesAttributeBlockFillsTheNode) {
  EXPECT_EQ(parse("LIN_language_version = \"2.1\";\n"
                  "Nodes { Master: CEM, 5 ms, 0.1 ms; Slaves: LSM; }\n"
                  "Node_attributes {\n"
                  "  LSM {\n"
                  "    LIN_protocol = \"2.1\";\n"
                  "    configured_NAD = 0x21;\n"
                  "    initial_NAD = 0x01;\n"
                  "    product_id = 0x4A4F, 0x4841, 2;\n"
                  "    response_error = LSMerror;\n"
                  "    fault_state_signals = IntTest;\n"
                  "    P2_min = 150 ms; ST_min = 50 ms;\n"
                  "    N_As_timeout = 1000 ms; N_Cr_timeout = 1000 ms;\n"
                  "    configurable_frames { Event; CEM_Frm1; }\n"
                  "  }\n"
                  "}\n"),
            1);
  EXPECT_TRUE(messages().empty()) << messages().front();
  LdfNode* lsm = node("LSM");
  ASSERT_NE(lsm, nullptr);
  EXPECT_EQ(lsm->state, Defined);
  EXPECT_EQ(lsm->protocolVersion.major, 2);
  EXPECT_EQ(lsm->protocolVersion.minor, 1);
  // initial_NAD comes after configured_NAD in the text, so it replaces the initial value 0x21 but
  // leaves the assigned NAD alone.
  EXPECT_EQ(lsm->initialNad, 0x01);
  EXPECT_EQ(nads(lsm), std::vector<uint8_t>{0x21});
  EXPECT_EQ(lsm->supplierId, 0x4A4F);
  EXPECT_EQ(lsm->functionId, 0x4841);
  EXPECT_EQ(lsm->variant, 2);
  // The text has no section that declares signals. Naming LSMerror in response_error is enough to
  // create it, and the record holds its index.
  EXPECT_STREQ(signalName(&database_, lsm->responseErrorSignal), "LSMerror");
  // The 2.1 form lists frame names alone, so each message id stays 0.
  EXPECT_EQ(configurableFrames(lsm), (std::vector<FrameEntryValue>{{"Event", 0}, {"CEM_Frm1", 0}}));
  // The skipped statements leave nothing behind.
  uint32_t unused = 0;
  EXPECT_EQ(findSignal(&database_, "IntTest", &unused), 0);
  // The one signal is LSMerror; a second would mean that a skipped statement had created
  // something.
  EXPECT_EQ(size(&database_.signals), 1u);
}

// configured_NAD and initial_NAD both set the initial NAD, the later one
// winning; only configured_NAD assigns a NAD, and a second one replaces it.
TEST_F(NodesGrammarTest, NadStatementsStoreTheirLowByte) {
  struct Case {
    const char* statements;
    uint8_t initialNad;
    std::vector<uint8_t> assigned;
    std::string warning;  // after the prefix of line 5, column `column`
    unsigned column;
  };
  const Case cases[] = {
      {"configured_NAD = 0x21; initial_NAD = 0x01;", 0x01, {0x21}, "", 0},
      {"initial_NAD = 0x01; configured_NAD = 0x21;", 0x21, {0x21}, "", 0},
      {"initial_NAD = 0x01;", 0x01, {}, "", 0},
      {"configured_NAD = 0x10; configured_NAD = 0x11;", 0x11, {0x11}, "", 0},
      {"configured_NAD = 0x1FF;",
       0xFF,
       {0xFF},
       " WARNING: token '0x1FF' overflows, only 8 bit values are allowed!",
       22},
      {"initial_NAD = 300;",
       44,
       {},
       " WARNING: token '300' overflows, only 8 bit values are allowed!",
       19},
      {"initial_NAD = -1;", 0xFF, {}, "", 0},
      // A number without digits is 0.
      {"configured_NAD = -;", 0, {0}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    EXPECT_EQ(parse(std::string("LIN_language_version = \"2.1\";\n") +
                    "Node_attributes {\n  N {\n    " + c.statements + "\n  }\n}\n"),
              1);
    std::vector<std::string> expected;
    // An empty warning stands for no messages at all, since the comparison below then runs against
    // an empty vector.
    if (!c.warning.empty()) expected.push_back(at(5, c.column) + c.warning);
    EXPECT_EQ(messages(), expected);
    LdfNode* n = node("N");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->initialNad, c.initialNad);
    EXPECT_EQ(nads(n), c.assigned);
  }
}

// The language version of the file selects the token type that LIN_protocol takes; without a
// language line the unquoted form applies. A value can fail at two stages, as the wrong token type
// or as text that is no version. Either way the rest of the statement is skipped and the version
// stays 0.0.
TEST_F(NodesGrammarTest, LinProtocolIsQuotedFromLanguage21AndUnquotedBefore) {
  struct Case {
    const char* language;  // the LIN_language_version line, or none
    const char* statement;
    uint8_t major, minor;
    std::vector<std::string> messages;  // after the prefix of line 5, column given
    std::vector<unsigned> columns;
  };
  // Both kinds of failure recover in the same way, at the semicolon and still inside the node's
  // block, so they share this message.
  const std::string skipped =
      " INFO: tokens skipped till token ';', context is now "
      "'NODE_ATTRIBUTE_DEF'.";
  const Case cases[] = {
      {"LIN_language_version = \"2.1\";", "LIN_protocol = \"2.1\";", 2, 1, {}, {}},
      {"LIN_language_version = \"2.0\";", "LIN_protocol = 2.1;", 2, 1, {}, {}},
      {"", "LIN_protocol = 2.0;", 2, 0, {}, {}},
      {"LIN_language_version = \"2.1\";",
       "LIN_protocol = 2.1;",
       0,
       0,
       {" ERROR: expected token 'string' in 'NODEATTRIBUTEDEF_LIN_PROTOCOL' context, but found "
        "'float' '2.1'!",
        skipped},
       {16, 19}},
      {"LIN_language_version = \"2.0\";",
       "LIN_protocol = \"2.1\";",
       0,
       0,
       {" ERROR: expected token 'float' in 'NODEATTRIBUTEDEF_LIN_PROTOCOL' context, but found "
        "'string' '2.1'!",
        skipped},
       {16, 21}},
      {"LIN_language_version = \"2.1\";",
       "LIN_protocol = \"v2.1\";",
       0,
       0,
       {" ERROR: string 'v2.1' has wrong format! \"00.01\" to \"99.99\" expected.", skipped},
       {16, 22}},
      // A whole number reads as a float, and as a string it is no version.
      {"LIN_language_version = \"2.0\";",
       "LIN_protocol = 2;",
       0,
       0,
       {" ERROR: string '2' has wrong format! \"00.01\" to \"99.99\" expected.", skipped},
       {16, 17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.statement);
    EXPECT_EQ(
        parse(std::string(c.language) + "\nNode_attributes {\nN {\n" + c.statement + "\n} }\n"), 1);
    std::vector<std::string> expected;
    for (size_t i = 0; i < c.messages.size(); ++i) {
      expected.push_back(at(5, c.columns[i]) + c.messages[i]);
    }
    EXPECT_EQ(messages(), expected);
    LdfNode* n = node("N");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->protocolVersion.major, c.major);
    EXPECT_EQ(n->protocolVersion.minor, c.minor);
    EXPECT_EQ(n->state, Defined);  // the block still closes
  }
}

// A node's own protocol version, as far as its block has set it, decides
// the version-feature warning and the configurable_frames form.
TEST_F(NodesGrammarTest, TheNodesProtocolDecidesFeatureWarningsAndFrameForm) {
  EXPECT_EQ(parse("LIN_language_version = \"2.0\";\n"
                  "Node_attributes {\n"
                  "  Old {\n"
                  "    LIN_protocol = 1.3;\n"
                  "    product_id = 0x1E, 0x0001;\n"
                  "    configurable_frames { F1 = 0x10; F2 = 0x11; }\n"
                  "  }\n"
                  "  Bare {\n"
                  "    product_id = 1, 2, 3;\n"
                  "    configurable_frames { F3 = 0x10000; }\n"
                  "  }\n"
                  "  New {\n"
                  "    LIN_protocol = 2.1;\n"
                  "    configurable_frames { F1; F4; }\n"
                  "  }\n"
                  "}\n"),
            1);
  const std::string feature = " is a feature not allowed in lin protocol versions prior to '2.0'!";
  EXPECT_EQ(messages(),
            (std::vector<std::string>{
                at(6, 5) + " WARNING: token 'product_id'" + feature,
                at(7, 5) + " WARNING: token 'configurable_frames'" + feature,
                at(10, 5) + " WARNING: token 'product_id'" + feature,
                at(11, 5) + " WARNING: token 'configurable_frames'" + feature,
                at(11, 32) + " WARNING: token '0x10000' overflows, only 16 bit values are allowed!",
            }));
  LdfNode* old = node("Old");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->protocolVersion.major, 1);
  EXPECT_EQ(old->protocolVersion.minor, 3);
  EXPECT_EQ(old->supplierId, 0x1E);
  EXPECT_EQ(old->functionId, 0x0001);
  // With only two numbers in product_id the variant remains 0; Bare gives three and gets 3.
  EXPECT_EQ(old->variant, 0);
  EXPECT_EQ(configurableFrames(old), (std::vector<FrameEntryValue>{{"F1", 0x10}, {"F2", 0x11}}));
  LdfNode* bare = node("Bare");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->protocolVersion.major, 0);
  EXPECT_EQ(bare->supplierId, 1);
  EXPECT_EQ(bare->functionId, 2);
  EXPECT_EQ(bare->variant, 3);
  // Message ids are cut to 16 bits: 0x10000 has its only set bit above them, so 0 is stored along
  // with the warning.
  EXPECT_EQ(configurableFrames(bare), (std::vector<FrameEntryValue>{{"F3", 0}}));
  LdfNode* fresh = node("New");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(configurableFrames(fresh), (std::vector<FrameEntryValue>{{"F1", 0}, {"F4", 0}}));
  // F1, F2, F3 and F4 are the four frames. The message id belongs to the node's entry and not to
  // the frame, which is how F1 can carry 0x10 for Old and 0 for New.
  EXPECT_EQ(size(&database_.frames), 4u);  // F1 is one frame for both nodes
}

// The language version is 2.1 in both cases, so it is the node's own protocol that picks the form.
// In the first case the unexpected token is itself the semicolon that recovery looks for, hence
// column 25 twice. In the second the error is at '=' in column 26 and recovery ends in column 29.
TEST_F(NodesGrammarTest, AConfigurableFrameOfTheOtherFormIsUnexpected) {
  struct Case {
    const char* protocol;
    const char* entry;
    std::vector<std::string> messages;  // after the prefix of line 5, column given
    std::vector<unsigned> columns;
  };
  const Case cases[] = {
      {"2.0",
       "F1;",
       {" ERROR: expected token '=' in 'NODEATTRIBUTEDEF_CONFIGURABLEFRAMESDEF_v2.0' context, "
        "but found ';'!",
        " INFO: tokens skipped till token ';', context is now "
        "'NODEATTRIBUTEDEF_CONFIGURABLEFRAMESDEF_v2.0'."},
       {25, 25}},
      {"2.1",
       "F1 = 1;",
       {" ERROR: expected token ';' in 'NODEATTRIBUTEDEF_CONFIGURABLEFRAMESDEF_v2.1' context, "
        "but found '='!",
        " INFO: tokens skipped till token ';', context is now "
        "'NODEATTRIBUTEDEF_CONFIGURABLEFRAMESDEF_v2.1'."},
       {26, 29}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    EXPECT_EQ(parse(std::string("LIN_language_version = \"2.1\";\n") +
                    "Node_attributes { N {\nLIN_protocol = \"" + c.protocol + "\";\n" +
                    "configurable_frames { " + c.entry + " }\n} }\n"),
              1);
    std::vector<std::string> expected;
    for (size_t i = 0; i < c.messages.size(); ++i) {
      expected.push_back(at(5, c.columns[i]) + c.messages[i]);
    }
    EXPECT_EQ(messages(), expected);
    LdfNode* n = node("N");
    ASSERT_NE(n, nullptr);
    // The entry survives the error: F1 is listed in both cases, with id 0 because no id was
    // accepted. In the second case the 1 is skipped with the rest of the statement.
    EXPECT_EQ(configurableFrames(n), (std::vector<FrameEntryValue>{{"F1", 0}}));
    EXPECT_EQ(n->state, Defined);
  }
}

// The first definition stays. The master is defined by its Master
// statement and has no record for attributes, so its block is skipped the
// same way.
TEST_F(NodesGrammarTest, ASecondBlockForANodeAndOneForTheMasterAreSkipped) {
  EXPECT_EQ(parse("Nodes { Master: CEM, 5 ms, 0.1 ms; Slaves: A, B; }\n"
                  "Node_attributes {\n"
                  "  A { configured_NAD = 1; }\n"
                  "  A { configured_NAD = 2; }\n"
                  "  CEM { configured_NAD = 3; }\n"
                  "  B { configured_NAD = 4; }\n"
                  "}\n"),
            1);
  const std::string skipped =
      " INFO: tokens skipped till token '}', context is now 'NODES_ATTRIBUTES'.";
  // The warnings about nodes follow the location with no blank between, unlike the ERROR and INFO
  // lines and the overflow and feature warnings. The comparison is exact, so the difference must
  // be kept.
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            at(5, 3) + "WARNING: node 'A' is already defined => skipped!",
                            at(5, 27) + skipped,
                            at(6, 3) + "WARNING: node 'CEM' is already defined => skipped!",
                            at(6, 29) + skipped,
                        }));
  EXPECT_EQ(nads(node("A")), std::vector<uint8_t>{1});
  EXPECT_EQ(node("B")->state, Defined);
  EXPECT_EQ(nads(node("B")), std::vector<uint8_t>{4});
  // The refused block for CEM has not made a record for the master.
  EXPECT_EQ(size(&database_.nodes), 2u);
}

// Only the '}' that closes a node's block defines the node; a block that
// recovery ends leaves it undefined, so a later block may still define it.
TEST_F(NodesGrammarTest, OnlyAClosedBlockDefinesItsNode) {
  EXPECT_EQ(parse("LIN_language_version = \"2.1\";\n"
                  "Node_attributes {\n"
                  "  A { configured_NAD = 1; }\n"
                  "  B { configured_NAD = 2 }\n"
                  "  B { configured_NAD = 3; }\n"
                  "  C { colour = red; LIN_protocol = \"2.1\"; }\n"
                  "}\n"),
            1);
  EXPECT_EQ(messages(),
            (std::vector<std::string>{
                at(5, 26) + " ERROR: expected token ';' in 'NODEATTRIBUTEDEF_CONFIGURED_NAD' "
                            "context, but found '}'!",
                at(5, 26) + " INFO: tokens skipped till token '}', context is now "
                            "'NODES_ATTRIBUTES'.",
                at(7, 7) + " ERROR: expected 'NODE_ATTRIBUTE_DEF' context, but found "
                           "'identifier' 'colour'!",
                at(7, 19) + " INFO: tokens skipped till token ';', context is now "
                            "'NODE_ATTRIBUTE_DEF'.",
            }));
  EXPECT_EQ(node("A")->state, Defined);
  LdfNode* b = node("B");
  // The second B block is accepted without an "already defined" warning, which is what the first
  // one leaving B undefined amounts to.
  EXPECT_EQ(b->state, Defined);
  EXPECT_EQ(b->initialNad, 3);
  EXPECT_EQ(nads(b), std::vector<uint8_t>{3});
  EXPECT_EQ(node("C")->state, Defined);
  // The statement after the skipped one was still read into the same node.
  EXPECT_EQ(node("C")->protocolVersion.minor, 1);
}

// One text serves all cases and only the requested name changes. The stray word "note" in front of
// the configurations is passed over silently.
TEST_F(NodesGrammarTest, OnlyTheRequestedCompositeConfigurationIsRead) {
  const std::string text =
      "LIN_language_version = \"2.1\";\n"
      "Nodes { Master: CEM, 5 ms, 0.1 ms; Slaves: Door, Seat; }\n"
      "composite {\n"
      "  note\n"
      "  configuration Base { Seat { SeatLeft; } }\n"
      "  configuration Full {\n"
      "    Door { DoorLeft, DoorRight; }\n"
      "    CEM { Gateway; }\n"
      "  }\n"
      "}\n";
  struct Case {
    const char* config;
    // A configuration that is not in the file is no parse error: the result is still 1 and there
    // is no message, so compositeFound is the only sign of it. It is 0 as well when none was
    // requested.
    uint8_t found;
    std::vector<std::pair<const char*, const char*>> logical;  // node, composite node
    // Nodes of configurations that were not asked for must not even exist by name, not merely lack
    // the Logical state.
    std::vector<const char*> absent;
  };
  const Case cases[] = {
      // A composite node of the master's name stands for parts of the master.
      {"Full", 1, {{"DoorLeft", "Door"}, {"DoorRight", "Door"}, {"Gateway", "CEM"}}, {"SeatLeft"}},
      {"Base", 1, {{"SeatLeft", "Seat"}}, {"DoorLeft", "DoorRight", "Gateway"}},
      {"Other", 0, {}, {"SeatLeft", "DoorLeft", "DoorRight", "Gateway"}},
      {nullptr, 0, {}, {"SeatLeft", "DoorLeft", "DoorRight", "Gateway"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config != nullptr ? c.config : "no configuration");
    EXPECT_EQ(parse(text, c.config), 1);
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_EQ(reader_.parser.compositeFound, c.found);
    for (const auto& [name, composite] : c.logical) {
      LdfNode* logical = node(name);
      ASSERT_NE(logical, nullptr) << name;
      EXPECT_EQ(logical->state, Logical) << name;
      EXPECT_EQ(logical->compositeNode, nodeIndex(composite)) << name;
    }
    for (const char* name : c.absent)
      EXPECT_FALSE(hasNode(name)) << name;
    // Serving as a composite node does not alter a node's own state; Door is as it was after the
    // Nodes section.
    EXPECT_EQ(node("Door")->state, NamedOnly);
  }
}

// Before 2.1 the closing brace alone ends the list, and from 2.1 a semicolon must precede it.
// Using the wrong form gives an error, but recovery ends at the very token that was unexpected, so
// both messages share a column: 28 for the brace, 27 for the semicolon.
TEST_F(NodesGrammarTest, ALogicalNodeListEndsWithSemicolonFromLanguage21) {
  struct Case {
    const char* language;
    const char* end;                    // after the last logical node on line 4
    std::vector<std::string> messages;  // after the prefix of line 4, column given
    std::vector<unsigned> columns;
  };
  const Case cases[] = {
      {"2.0", " }", {}, {}},
      {"2.1", "; }", {}, {}},
      {"2.1",
       " }",
       {" ERROR: expected token ';', ',' in 'COMPOSITENODE_DEF' context, but found '}'!",
        " INFO: tokens skipped till token '}', context is now 'COMPOSITENODE_CONFIGURATION'."},
       {28, 28}},
      {"2.0",
       "; }",
       {" ERROR: expected token ',' in 'COMPOSITENODE_DEF' context, but found ';'!",
        " INFO: tokens skipped till token ';', context is now 'COMPOSITENODE_DEF'."},
       {27, 27}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " '" + c.end + "'");
    EXPECT_EQ(
        parse(std::string("LIN_language_version = \"") + c.language + "\";\n" +
                  "composite { configuration C {\nDoor { DoorLeft, DoorRight" + c.end + "\n} }\n",
              "C"),
        1);
    std::vector<std::string> expected;
    for (size_t i = 0; i < c.messages.size(); ++i) {
      expected.push_back(at(4, c.columns[i]) + c.messages[i]);
    }
    EXPECT_EQ(messages(), expected);
    // No Nodes section exists here, so the list itself makes these nodes known. Both are already
    // logical when the end of the list is found wrong, and the error takes nothing back.
    EXPECT_EQ(node("DoorLeft")->state, Logical);
    EXPECT_EQ(node("DoorRight")->state, Logical);
    EXPECT_EQ(reader_.parser.compositeFound, 1);
  }
}

// Only a node that is merely named becomes logical: not the composite node
// itself or a node it stands for on the bus (that would close a ring), not
// a node already logical, not a node with attributes, not the master.
TEST_F(NodesGrammarTest, ANodeThatCannotBeLogicalIsRefusedAndTheListGoesOn) {
  EXPECT_EQ(parse("LIN_language_version = \"2.1\";\n"
                  "Nodes { Master: CEM, 5 ms, 0.1 ms; Slaves: A, B, D; }\n"
                  "Node_attributes { D { LIN_protocol = \"2.1\"; } }\n"
                  "composite { configuration C {\n"
                  "  A { A, B; }\n"
                  "  B { A, X; }\n"
                  "  A { B, D, CEM; }\n"
                  "} }\n",
                  "C"),
            1);
  // The role word gives the reason: composite for a node that would contain itself, directly or
  // through others, logical for one already assigned, physical for a node with attributes and for
  // the master.
  auto warning = [](const std::string& name, const std::string& role) {
    return "WARNING: node '" + name + "' is already defined as a " + role + " node => skipped!";
  };
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            at(6, 7) + warning("A", "composite"),
                            at(7, 7) + warning("A", "composite"),
                            at(8, 7) + warning("B", "logical"),
                            at(8, 10) + warning("D", "physical"),
                            at(8, 13) + warning("CEM", "physical"),
                        }));
  EXPECT_EQ(node("A")->state, NamedOnly);
  EXPECT_EQ(node("B")->state, Logical);
  EXPECT_EQ(node("B")->compositeNode, nodeIndex("A"));
  EXPECT_EQ(node("X")->compositeNode, nodeIndex("B"));
  // Resolving follows the links to the end, here X to B to A. This is why a ring must be refused:
  // following it would have no end.
  EXPECT_EQ(resolveLogicalNode(&database_, nodeIndex("X")), nodeIndex("A"));
  EXPECT_EQ(node("D")->state, Defined);
}

// The composite section stands before Node_attributes here, so DoorLeft is already logical when
// its block is reached. The whole block is skipped to its brace, as for a node defined twice, but
// the warning gives another reason.
TEST_F(NodesGrammarTest, ALogicalNodeGetsNoAttributeBlock) {
  EXPECT_EQ(parse("LIN_language_version = \"2.1\";\n"
                  "composite { configuration C { Door { DoorLeft; } } }\n"
                  "Node_attributes {\n"
                  "  DoorLeft { configured_NAD = 5; }\n"
                  "}\n",
                  "C"),
            1);
  EXPECT_EQ(messages(),
            (std::vector<std::string>{
                at(5, 3) + "WARNING: node 'DoorLeft' is already defined as a logical node => "
                           "skipped!",
                at(5, 34) + " INFO: tokens skipped till token '}', context is now "
                            "'NODES_ATTRIBUTES'.",
            }));
  LdfNode* logical = node("DoorLeft");
  EXPECT_EQ(logical->state, Logical);
  EXPECT_TRUE(nads(logical).empty());
}

// Every allocation the sections make is a place where memory may run out:
// the parse must then end with DataMemory, whichever allocation failed.
TEST_F(NodesGrammarTest, ExhaustedMemoryEndsTheParseAtEveryAllocation) {
  std::string text = kHeader + "LIN_language_version = \"2.1\";\nNodes { Slaves: ";
  for (int i = 1; i <= 18; ++i)
    text += "S" + std::to_string(i) + (i < 18 ? ", " : "; }\n");
  text +=
      "Node_attributes { S1 {\n"
      "  LIN_protocol = \"2.1\"; configured_NAD = 1; response_error = Err;\n"
      "  configurable_frames { F1; F2; F3; F4; F5; F6; F7; }\n"
      "} }\n"
      "composite { configuration C { S2 { L1, L2; } } }\n";
  for (const auto mode : {test_helpers::FaultMode::Once, test_helpers::FaultMode::FromThenOn}) {
    // The first callback prepares a new reader and database, and its steps are expected to
    // succeed. The second is the parse alone, and the third judges its result. parse() cannot be
    // used here because it does the preparing and the parsing in one call.
    test_helpers::sweepAllocationFaults(
        host_.arena(), mode,
        [&] {
          closeReader(&reader_);
          EXPECT_EQ(initDatabase(&database_, ownerOf(&decoder_), "C"), 1);
          EXPECT_EQ(openText(text), 1);
        },
        [&](uint64_t) { return parseLdf(&reader_, &database_); },
        [&](int result, bool reached, uint64_t k) {
          SCOPED_TRACE(testing::Message() << "allocation " << k);
          // reached separates the two outcomes. If the chosen allocation took place, the parse
          // must fail; otherwise it needed fewer allocations and must succeed with complete data.
          // Checking all seven frames and the last logical node shows that reading got to the end.
          if (reached) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(reader_.status, ReaderStatus::DataMemory);
          } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(configurableFrames(node("S1")).size(), 7u);
            EXPECT_EQ(node("L2")->state, Logical);
          }
        });
  }
}

// A real file: its Nodes and Node_attributes read without a message of
// these sections, into what the file says.
TEST_F(NodesGrammarTest, ARealFilesNodesAreReadAsWritten) {
  const std::string path = std::string(LINDEC_LDF_FIXTURES) + "/c4deszes__lin22.ldf";
  closeReader(&reader_);
  ASSERT_EQ(initDatabase(&database_, ownerOf(&decoder_), nullptr), 1);
  firstLine_ = host_.log().size();
  ASSERT_EQ(openReader(&reader_, &decoder_.log, path.c_str(), kReadBufferSize), 1);
  path_ = reader_.fileName;
  EXPECT_EQ(parseLdf(&reader_, &database_), 1);
  for (const std::string& line : messages()) {
    // Messages from other sections are let through. The contexts of these sections contain "NODE"
    // in capitals, such as 'NODES definition' or 'COMPOSITENODE_DEF', so a syntax error in one of
    // them is caught.
    EXPECT_EQ(line.find("NODE"), std::string::npos) << line;
  }
  EXPECT_STREQ(database_.masterName, "CEM");
  EXPECT_DOUBLE_EQ(database_.masterTimeBase, 5.0);
  EXPECT_DOUBLE_EQ(database_.masterJitter, 0.1);
  EXPECT_EQ(nodeIndex("LSM"), 1u);
  EXPECT_EQ(nodeIndex("RSM"), 2u);

  // Protocol 2.0: the configurable frames carry message ids.
  LdfNode* rsm = node("RSM");
  EXPECT_EQ(rsm->state, Defined);
  EXPECT_EQ(rsm->protocolVersion.major, 2);
  EXPECT_EQ(rsm->protocolVersion.minor, 0);
  EXPECT_EQ(nads(rsm), std::vector<uint8_t>{0x20});
  EXPECT_EQ(rsm->initialNad, 0x20);
  EXPECT_EQ(rsm->supplierId, 0x4E4E);
  EXPECT_EQ(rsm->functionId, 0x4553);
  EXPECT_EQ(rsm->variant, 1);
  EXPECT_STREQ(signalName(&database_, rsm->responseErrorSignal), "RSMerror");
  // The order of the entries is part of the comparison, and the ids 1 to 3 show that each was
  // stored with its own frame.
  EXPECT_EQ(configurableFrames(rsm),
            (std::vector<FrameEntryValue>{
                {"Node_Status_Event", 0}, {"CEM_Frm1", 1}, {"RSM_Frm1", 2}, {"RSM_Frm2", 3}}));
  // Protocol 2.2: frame names alone; initial_NAD after configured_NAD.
  LdfNode* lsm = node("LSM");
  EXPECT_EQ(lsm->state, Defined);
  EXPECT_EQ(lsm->protocolVersion.minor, 2);
  EXPECT_EQ(nads(lsm), std::vector<uint8_t>{0x21});
  EXPECT_EQ(lsm->initialNad, 0x01);
  EXPECT_EQ(lsm->supplierId, 0x4A4F);
  EXPECT_EQ(lsm->functionId, 0x4841);
  EXPECT_EQ(lsm->variant, 0);
  EXPECT_STREQ(signalName(&database_, lsm->responseErrorSignal), "LSMerror");
  // Two of these frames are also in RSM's list. CEM_Frm1 has id 1 there and 0 here, since each
  // node keeps its own entries.
  EXPECT_EQ(configurableFrames(lsm),
            (std::vector<FrameEntryValue>{
                {"Node_Status_Event", 0}, {"CEM_Frm1", 0}, {"LSM_Frm1", 0}, {"LSM_Frm2", 0}}));
}

}  // namespace
}  // namespace lindec
