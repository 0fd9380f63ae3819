// Node-configuration tracking inside layer 2: the class of every complete
// diagnostic frame, the response table, the target searches and the
// assignments and texts of accepted changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/node_configuration_targets.h"
#include "synth/lin_math.h"
#include "tests/frame/node_config_fixture.h"

namespace lindec {
namespace {

using Bytes = std::vector<uint8_t>;

// One diagnostic frame alone in a run: nothing is pending before it.
struct LoneFrame {
  // Becomes part of the test's name, so it must be unique in its table and hold only letters,
  // digits and underscores.
  const char* what;
  // Eight bytes, the length of the master request frame; with fewer the frame would be incomplete.
  // Byte 0 is the NAD, byte 1 the PCI and, in a single frame, byte 2 the service.
  Bytes data;
  uint8_t diagClass;
};

// Each parameter gets its own host, decoder and database from SetUp, so no request of another case
// can still be pending.
class LoneFrameTest : public NodeConfigTest, public testing::WithParamInterface<LoneFrame> {};

TEST_P(LoneFrameTest, IsClassified) {
  addNode({"Door", 0x10});
  Layer1Script script;
  request(&script, GetParam().data);
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 1);
  EXPECT_EQ(out.records[0].flags, 0);
  EXPECT_EQ(out.records[0].diagClass, GetParam().diagClass);
  // Text 0 means the record has none. Only a confirmed change is given a text, so even a valid
  // request stays without one.
  EXPECT_EQ(out.records[0].text, 0u);
}

// The high nibble of the PCI picks the transport class: 0x06 is a single frame, 0x10 a first
// frame, 0x21 a consecutive frame, and 0xFF is none of them. A configuration service in a single
// frame then replaces that class, unless the NAD is 0x00 or 0x7E: the same 0x06, 0xB0 is a
// ConfigRequest at NAD 0x10 but stays a SingleFrame there. The PCI must also suit the service,
// which is 0x01 for 0xB6 and 0x06 for 0xB0.
INSTANTIATE_TEST_SUITE_P(
    NodeConfiguration, LoneFrameTest,
    testing::Values(
        LoneFrame{"sleep_command", {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, PciUnknown},
        LoneFrame{"sleep_nad_with_a_request", {0x00, 0x06, 0xB0, 0, 0, 0, 0, 0}, SingleFrame},
        LoneFrame{"functional_nad", {0x7E, 0x06, 0xB0, 0, 0, 0, 0, 0}, SingleFrame},
        LoneFrame{"nad_above_wildcard", {0x80, 0x10, 0xB0, 0, 0, 0, 0, 0}, FirstFrame},
        LoneFrame{
            "transport_single", {0x10, 0x03, 0x22, 0xF1, 0x90, 0xFF, 0xFF, 0xFF}, SingleFrame},
        LoneFrame{"transport_consecutive", {0x10, 0x21, 0x01, 2, 3, 4, 5, 6}, ConsecutiveFrame},
        // A diagnostic service's own negative response is transport data.
        LoneFrame{"negative_response_to_another_service",
                  {0x10, 0x03, 0x7F, 0x22, 0x31, 0xFF, 0xFF, 0xFF},
                  SingleFrame},
        LoneFrame{"assign_nad", {0x10, 0x06, 0xB0, 0x42, 0, 1, 0x0D, 0x05}, ConfigRequest},
        LoneFrame{"assign_nad_wrong_pci",
                  {0x10, 0x05, 0xB0, 0x42, 0, 1, 0x0D, 0x05},
                  ConfigRequestUndefined},
        // Only single frames carry services: byte 2 of a first frame is
        // the length's low byte, of a consecutive frame payload.
        LoneFrame{"first_frame_with_a_config_sid",
                  {0x10, 0x16, 0xB0, 0x42, 0, 1, 0x0D, 0x05},
                  FirstFrame},
        LoneFrame{"consecutive_frame_with_a_config_rsid",
                  {0x10, 0x23, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                  ConsecutiveFrame},
        LoneFrame{
            "snpd_never_tracked", {0x10, 0x06, 0xB5, 0xFF, 0x7F, 1, 2, 3}, ConfigRequestUndefined},
        LoneFrame{
            "save_configuration", {0x10, 0x01, 0xB6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ConfigRequest},
        LoneFrame{"save_configuration_six_bytes",
                  {0x10, 0x06, 0xB6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                  ConfigRequestUndefined},
        LoneFrame{"response_without_request",
                  {0x10, 0x01, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                  UnexpectedResponse},
        LoneFrame{"rejection_without_request",
                  {0x10, 0x03, 0x7F, 0xB2, 0x12, 0xFF, 0xFF, 0xFF},
                  UnexpectedResponse}),
    [](const testing::TestParamInfo<LoneFrame>& info) { return std::string(info.param.what); });

// A request, then a response; the frame after them shows the generation.
struct Exchange {
  const char* what;
  // Sent as a master request; it stays pending for the response only when its own class is
  // ConfigRequest.
  Bytes request;
  Bytes response;
  uint8_t diagClass;  // of the response
  // Read from the frame after the response, because the response's record still carries the
  // generation it was received in.
  uint32_t generationAfter;
};

// The two nodes share the supplier and differ in NAD and function, so a request can name one of
// them exactly or, with the wildcard NAD, fit both.
class ExchangeTest : public NodeConfigTest, public testing::WithParamInterface<Exchange> {};

TEST_P(ExchangeTest, FollowsTheResponseTable) {
  addNode({"Door", 0x10});
  addNode({"Window", 0x11, 0x0042, 0x0D02});
  // A frame that no node configures: its identifier holds in every generation, so it can report
  // the generation without being affected by the exchange.
  addFrame("Tail", 0x01, 1);
  Layer1Script script;
  request(&script, GetParam().request);
  response(&script, GetParam().response);
  script.frame(0x01, {0xAA});
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 3);
  EXPECT_EQ(out.records[1].diagClass, GetParam().diagClass);
  // The response is stamped before its change takes effect. Stamping it afterwards would make the
  // display look it up among the new assignments.
  EXPECT_EQ(out.records[1].configGeneration, 0u);
  EXPECT_EQ(out.records[2].configGeneration, GetParam().generationAfter);
  EXPECT_EQ(out.records[2].flags, 0) << "the tail frame keeps its identifier";
}

// Words travel low byte first: 0x42, 0x00 is supplier 0x0042 and 0x01, 0x0D is function 0x0D01,
// which is Door and not Window. The last byte is the new NAD, 0x05.
const Bytes kAssignNadToDoor = {0x10, 0x06, 0xB0, 0x42, 0x00, 0x01, 0x0D, 0x05};
// Byte 3 is the identifier to read, 0, so supplier and function sit one byte later than in the
// Assign NAD request.
const Bytes kReadProductId = {0x10, 0x06, 0xB2, 0x00, 0x42, 0x00, 0x01, 0x0D};

// A positive response carries the request's service plus 0x40, so 0xB0 is answered by 0xF0; a
// rejection is 0x7F followed by the rejected service. A well-formed confirmation of an assignment
// advances the generation to 1 even when no target is found, as with supplier 0x0043, since some
// node may have changed. Reading, data dump and save configuration change no assignment and leave
// it at 0. A request with a wrong PCI is not kept as pending, which makes its response unexpected
// rather than undefined.
INSTANTIATE_TEST_SUITE_P(
    NodeConfiguration, ExchangeTest,
    testing::Values(Exchange{"assign_nad",
                             kAssignNadToDoor,
                             {0x10, 0x01, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                             ConfigResponse,
                             1},
                    Exchange{"assign_nad_response_pci_wrong",
                             kAssignNadToDoor,
                             {0x10, 0x02, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                             ResponseUndefined,
                             0},
                    Exchange{"assign_nad_no_such_supplier",
                             {0x10, 0x06, 0xB0, 0x43, 0x00, 0x01, 0x0D, 0x05},
                             {0x10, 0x01, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                             UnknownSideEffect,
                             1},
                    Exchange{"request_pci_wrong",
                             {0x10, 0x05, 0xB0, 0x42, 0x00, 0x01, 0x0D, 0x05},
                             {0x10, 0x01, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                             UnexpectedResponse,
                             0},
                    // Assign frame identifier exists up to LIN 2.0; Door speaks 2.1.
                    Exchange{"assign_frame_id_on_lin21",
                             {0x10, 0x06, 0xB1, 0x42, 0x00, 0x01, 0x00, 0x55},
                             {0x10, 0x01, 0xF1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                             UnknownSideEffect,
                             1},
                    Exchange{"read_by_identifier",
                             kReadProductId,
                             {0x10, 0x06, 0xF2, 0x42, 0x00, 0x01, 0x0D, 0x01},
                             ConfigResponse,
                             0},
                    Exchange{"read_by_identifier_rejected",
                             kReadProductId,
                             {0x10, 0x03, 0x7F, 0xB2, 0x12, 0xFF, 0xFF, 0xFF},
                             NegativeResponse,
                             0},
                    Exchange{"rejection_of_read_while_assign_pending",
                             kAssignNadToDoor,
                             {0x10, 0x03, 0x7F, 0xB2, 0x12, 0xFF, 0xFF, 0xFF},
                             ResponseUndefined,
                             0},
                    // Conditional change NAD with byte number 6: no node can match.
                    Exchange{"conditional_change_nad_byte_number_too_high",
                             {0x10, 0x06, 0xB3, 0x00, 0x06, 0xFF, 0x01, 0x05},
                             {0x10, 0x01, 0xF3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                             UnknownSideEffect,
                             1},
                    Exchange{"data_dump",
                             {0x10, 0x06, 0xB4, 1, 2, 3, 4, 5},
                             {0x10, 0x06, 0xF4, 1, 2, 3, 4, 5},
                             ConfigResponse,
                             0},
                    Exchange{"data_dump_response_pci_wrong",
                             {0x10, 0x06, 0xB4, 1, 2, 3, 4, 5},
                             {0x10, 0x01, 0xF4, 1, 2, 3, 4, 5},
                             ResponseUndefined,
                             0},
                    Exchange{"assign_nad_via_snpd",
                             kReadProductId,
                             {0x10, 0x01, 0xF5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                             UnknownSideEffect,
                             0},
                    Exchange{"save_configuration",
                             {0x10, 0x01, 0xB6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                             {0x10, 0x01, 0xF6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                             ConfigResponse,
                             0},
                    // The range service advances the generation before testing the PCI.
                    Exchange{"frame_id_range_response_pci_wrong",
                             {0x10, 0x06, 0xB7, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
                             {0x10, 0x02, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                             ResponseUndefined,
                             1},
                    // The wildcard NAD is held by two nodes: not a unique target.
                    Exchange{"frame_id_range_to_two_nodes",
                             {0x7F, 0x06, 0xB7, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
                             {0x10, 0x01, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                             UnknownSideEffect,
                             1},
                    // A positive response names the service it answers: an Assign
                    // frame identifier response does not read the Assign NAD request.
                    Exchange{"response_to_another_service",
                             kAssignNadToDoor,
                             {0x10, 0x01, 0xF1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                             ResponseUndefined,
                             0}),
    [](const testing::TestParamInfo<Exchange>& info) { return std::string(info.param.what); });

// Covers three things together: how wildcards choose a node, that a request stays pending after
// its response, and that each confirmation opens a generation of its own.
TEST_F(NodeConfigTest, WildcardAssignNadGoesToTheFirstDefinedNodeEachTimeItIsConfirmed) {
  uint32_t ghost = 0;
  // Added before Door, so a search that ignored the node's state would stop here.
  ASSERT_EQ(findOrAddNode(db_, "Ghost", &ghost), 1);  // named only: never a target
  const uint32_t door = addNode({"Door", 0x10});
  const uint32_t window = addNode({"Window", 0x11});
  Layer1Script script;
  // Every field is a wildcard: NAD 0x7F, supplier 0x7FFF and function 0xFFFF. Only the new NAD,
  // 0x05, is definite.
  request(&script, {0x7F, 0x06, 0xB0, 0xFF, 0x7F, 0xFF, 0xFF, 0x05});
  // The response comes from the new NAD here and from the old one in the exchange table; both are
  // accepted as confirmation.
  response(&script, {0x05, 0x01, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  // No request precedes this second response. It is matched with the same Assign NAD request and
  // applied to Door again.
  response(&script, {0x05, 0x01, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  // Changes nothing itself; its record shows the generation reached after the second confirmation.
  request(&script, {0x05, 0x06, 0xB2, 0x00, 0xFF, 0x7F, 0xFF, 0xFF});
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 4);

  std::vector<uint32_t> generations;
  for (const Layer2Record& record : out.records)
    generations.push_back(record.configGeneration);
  // Each response holds the generation before its own advance: the first 0, the second 1, and the
  // closing request sees 2.
  EXPECT_EQ(generations, (std::vector<uint32_t>{0, 0, 1, 2}));
  for (int i : {1, 2}) {
    EXPECT_EQ(out.records[i].diagClass, ConfigResponse);
    EXPECT_EQ(textOf(out.records[i]), "'Door' <- 0x05 (NAD)");
  }
  // The texts read the same but have separate ids, as each confirmation keeps its own.
  EXPECT_NE(out.records[1].text, out.records[2].text);
  EXPECT_EQ(out.records[0].text, 0u);
  EXPECT_EQ(out.records[3].diagClass, ConfigRequest);

  // Old assignments stay in the list, so a lookup at generation 0 still finds Door under 0x10
  // although it has moved since.
  EXPECT_EQ(nodeAt(0x10, 0), door);
  EXPECT_EQ(nodeAt(0x10, 1), 0u);
  EXPECT_EQ(nodeAt(0x05, 0), 0u);
  EXPECT_EQ(nodeAt(0x05, 1), door);
  EXPECT_EQ(nodeAt(0x05, 2), door);
  EXPECT_EQ(nodeAt(0x11, 2), window);
  // The initial NAD and one entry per confirmation, including the second, which repeats 0x05.
  EXPECT_EQ(size(&node(door)->nadAssignments), 3u);
}

// Door's configurable frames are X, Y and Z; Z comes first in the file, so
// a disabled Z held under identifier 0 would hide X's new identifier.
class FrameIdRangeTest : public NodeConfigTest {
 protected:
  void SetUp() override {
    NodeConfigTest::SetUp();
    z_ = addFrame("Z", 0x22, 2, Sporadic);
    x_ = addFrame("X", 0x20, 2);
    y_ = addFrame("Y", 0x21, 2);
    // This order, not the order of adding, gives the positions a range request counts from: X is
    // 0, Y is 1 and Z is 2.
    addNode({"Door", 0x10}, {x_, y_, z_});
  }
  // Database indices of the frames, valid once SetUp has added them.
  uint32_t x_ = 0, y_ = 0, z_ = 0;
};

TEST_F(FrameIdRangeTest, AssignsDisablesAndKeepsFramesFromTheStartIndex) {
  Layer1Script script;
  // Starting at index 0, the four PIDs go to X, Y and Z in turn: 0x80 is the PID of identifier
  // 0x00 and moves X there, 0xFF leaves Y alone, and 0x00 disables Z. The fourth has no frame to
  // go to.
  request(&script, {0x10, 0x06, 0xB7, 0x00, 0x80, 0xFF, 0x00, 0xFF});
  response(&script, {0x10, 0x01, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  // One frame for each identifier involved, new, kept, old and disabled, all heard after the
  // change.
  script.frame(0x00, {1, 2}).frame(0x21, {3, 4}).frame(0x20, {5, 6}).frame(0x22, {7, 8});
  const Layer2Run out = run(script);
  // The responses to undefined identifiers form header-less records 5 and 7.
  ASSERT_EQ(out.result, 8);
  EXPECT_EQ(out.records[1].diagClass, ConfigResponse);
  // Y is left out because it kept its identifier; only changes are named.
  EXPECT_EQ(textOf(out.records[1]), "'X' <- 0x00,  'Z' disabled (IDs)");

  EXPECT_EQ(plain(out.records[2]), "ID: 0x00 (UF), 0x01, 0x02");  // X, not the sporadic Z
  EXPECT_EQ(out.records[3].flags, 0);                             // Y kept its identifier
  EXPECT_EQ(out.records[4].flags, IdUndefined);                   // X's old identifier
  EXPECT_EQ(out.records[6].flags, IdUndefined);                   // Z answers to nothing
  EXPECT_EQ(frameAt(0x00, 1), x_);
  // Disabling Z applies from generation 1 on, so records from before it still find their frame.
  EXPECT_EQ(frameAt(0x22, 0), z_);
  uint8_t id = 0;
  // A disabled frame has no identifier at all, which is different from holding identifier 0; the
  // lookup reports this by returning 0.
  EXPECT_EQ(frameIdAt(frame(z_), 1, &id), 0);
}

TEST_F(FrameIdRangeTest, TextEndsAfterTheLastChangedFrame) {
  // The parity bits make this 0x92; the request carries PIDs, while the text and the lookups use
  // the bare identifier 0x12.
  const uint8_t pid12 = synth::protectedId(0x12);
  Layer1Script script;
  // From index 2 only Z exists: one piece.
  request(&script, {0x10, 0x06, 0xB7, 0x02, pid12, 0x80, 0x80, 0x80});
  // The start index 2 sends the first PID to Z. The three 0x80 after it find no frame and are
  // dropped, so they add neither assignments nor text.
  response(&script, {0x10, 0x01, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  // Past the last configurable frame nothing changes, and nothing is said.
  request(&script, {0x10, 0x06, 0xB7, 0x03, 0x80, 0x80, 0x80, 0x80});
  response(&script, {0x10, 0x01, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 4);
  EXPECT_EQ(textOf(out.records[1]), "'Z' <- 0x12  (IDs)");
  EXPECT_EQ(frameAt(0x12, 1), z_);
  // The response is still a valid confirmation: having nothing to change is not the same as
  // failing to find the node, which would give UnknownSideEffect.
  EXPECT_EQ(out.records[3].diagClass, ConfigResponse);
  EXPECT_EQ(out.records[3].text, 0u);
}

TEST_F(NodeConfigTest, AssignFrameIdentifierMovesTheMessageOfALin20Node) {
  const uint32_t a = addFrame("OldA", 0x14, 2);
  const uint32_t b = addFrame("OldB", 0x15, 2);
  // The protocol version {2, 0} matters: on a LIN 2.1 node the same service ends in
  // UnknownSideEffect, as the exchange table shows.
  addNode({"Old", 0x20, 0x0042, 0x0001, 1, {2, 0}}, {a, b});  // message ids 1 and 2
  Layer1Script script;
  script.frame(0x15, {1, 2});
  // The bytes are supplier 0x0042, message identifier 0x0002 and the new PID, with words low byte
  // first. Message identifier 2 is the second configurable frame, OldB.
  request(&script, {0x20, 0x06, 0xB1, 0x42, 0x00, 0x02, 0x00, synth::protectedId(0x30)});
  response(&script, {0x20, 0x01, 0xF1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  // The old identifier gives two records, the unknown header and its bytes, and the new one gives
  // a complete frame, so the run has 3 + 2 + 1 = 6.
  script.frame(0x15, {1, 2}).frame(0x30, {3, 4});
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 6);  // record 4: the bytes after the unknown header
  EXPECT_EQ(textOf(out.records[2]), "'OldB' <- 0x30 (ID)");
  // Heard under its old identifier after the change, the frame is unknown;
  // the record from before still shows it.
  EXPECT_EQ(out.records[3].flags, IdUndefined);
  EXPECT_EQ(out.records[5].flags, 0);
  EXPECT_EQ(out.records[5].configGeneration, 1u);
  // Shown after the run, when OldB has already moved. It still reads as a known frame because the
  // display looks it up at the record's generation, 0.
  EXPECT_EQ(plain(out.records[0]), "ID: 0x15 (UF), 0x01, 0x02");
  EXPECT_EQ(frameAt(0x30, 1), b);
  // The other frame of the node keeps its identifier.
  EXPECT_EQ(frameAt(0x14, 1), a);
}

// Conditional change NAD to NAD 0x10, which Door (LIN 2.1, variant 3) and
// then Twin (LIN 2.0, variant 7, message id 1 for TwinStatus) hold.
struct Condition {
  const char* what;
  // Sent in this order as bytes 3 to 6 of the request. A node passes when the selected byte, XORed
  // with invert and ANDed with mask, is zero.
  uint8_t identifier, byteNumber, mask, invert;
  const char* changed;  // the node that gets NAD 0x05, or nullptr
};

// Both nodes hold the NAD, so only the condition can tell them apart; when both pass, the one
// added first wins.
class ConditionalChangeNadTest : public NodeConfigTest,
                                 public testing::WithParamInterface<Condition> {};

TEST_P(ConditionalChangeNadTest, ChangesTheFirstNodeThatPassesTheTest) {
  const uint32_t twinStatus = addFrame("TwinStatus", 0x26, 2);
  // Supplier is the same for both nodes, while function and variant differ, which gives the cases
  // a byte that separates them and one that does not.
  addNode({"Door", 0x10, 0x0042, 0x0D01, 0x03});
  addNode({"Twin", 0x10, 0x0042, 0x0D02, 0x07, {2, 0}}, {twinStatus});
  const Condition& c = GetParam();
  Layer1Script script;
  request(&script, {0x10, 0x06, 0xB3, c.identifier, c.byteNumber, c.mask, c.invert, 0x05});
  response(&script, {0x10, 0x01, 0xF3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 2);
  const Layer2Record& answer = out.records[1];
  // Without a passing node no assignment may be recorded, so nobody holds 0x05 even though the
  // generation has advanced.
  if (c.changed == nullptr) {
    EXPECT_EQ(answer.diagClass, UnknownSideEffect);
    EXPECT_EQ(nodeAt(0x05, 1), 0u);
    return;
  }
  EXPECT_EQ(answer.diagClass, ConfigResponse);
  EXPECT_EQ(textOf(answer), std::string("'") + c.changed + "' <- 0x05 (NAD)");
  // Compares names because the parameter tables are built before any database exists and cannot
  // hold an index.
  EXPECT_STREQ(getNode(db_, nodeAt(0x05, 1))->name, c.changed);
}

// Identifier 0 reads the product identification: bytes 1 and 2 are the supplier, 3 and 4 the
// function, 5 the variant. For masked_bits_only Door's variant gives (0x03 ^ 0xFF) & 0x01 = 0 and
// passes. Identifier 16 is the first configurable frame, with the message identifier in bytes 1
// and 2 and the PID in byte 3; Door has no such frame and is passed over. Identifier 17 would need
// a second one, so it fails although mask 0 lets any byte pass.
INSTANTIATE_TEST_SUITE_P(
    NodeConfiguration, ConditionalChangeNadTest,
    testing::Values(Condition{"variant_matches_first", 0, 5, 0xFF, 0x03, "Door"},
                    Condition{"variant_matches_second", 0, 5, 0xFF, 0x07, "Twin"},
                    Condition{"variant_matches_none", 0, 5, 0xFF, 0x04, nullptr},
                    Condition{"masked_bits_only", 0, 5, 0x01, 0xFF, "Door"},
                    Condition{"supplier_high_byte", 0, 2, 0xFF, 0x00, "Door"},
                    Condition{"function_low_byte", 0, 3, 0xFF, 0x02, "Twin"},
                    Condition{"byte_number_zero_reads_zero", 0, 0, 0xFF, 0x00, "Door"},
                    Condition{"message_id_low_byte", 16, 1, 0xFF, 0x01, "Twin"},
                    Condition{"message_pid", 16, 3, 0xFF, 0xA6, "Twin"},  // PID of 0x26
                    Condition{"message_without_frame", 17, 1, 0x00, 0x00, nullptr},
                    // Serial number: not in the file; two nodes hold the NAD.
                    Condition{"other_identifier_not_unique", 1, 1, 0x00, 0x00, nullptr}),
    [](const testing::TestParamInfo<Condition>& info) { return std::string(info.param.what); });

// The counterpart of other_identifier_not_unique: the database has no value to test for identifier
// 1, so the choice rests on the NAD alone and needs a single holder.
TEST_F(NodeConfigTest, OtherIdentifierSelectsTheNodeThatAloneHoldsTheNad) {
  addNode({"Door", 0x10});
  addNode({"Window", 0x11});
  Layer1Script script;
  // NAD 0x11 belongs to Window only. Door, added first, must not be taken just for being first.
  request(&script, {0x11, 0x06, 0xB3, 0x01, 0x01, 0xFF, 0x00, 0x05});
  response(&script, {0x11, 0x01, 0xF3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  const Layer2Run out = run(script);
  ASSERT_EQ(out.result, 2);
  EXPECT_EQ(textOf(out.records[1]), "'Window' <- 0x05 (NAD)");
}

}  // namespace
}  // namespace lindec
