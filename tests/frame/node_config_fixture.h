// Layer 2 on a database with slave nodes, for node-configuration tracking:
// nodes with NADs, product identification and configurable frames, and the
// master request and slave response frames that carry the services.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/frame/layer2_fixture.h"

namespace lindec {

inline constexpr uint8_t kMasterRequestId = 0x3C;
inline constexpr uint8_t kSlaveResponseId = 0x3D;

struct NodeSpec {
  const char* name;
  uint8_t nad;  // initial and configured NAD
  uint16_t supplier = 0x0042;
  uint16_t function = 0x0D01;
  uint8_t variant = 1;
  LinVersion protocol = {2, 1};
};

class NodeConfigTest : public Layer2Test {
 protected:
  void SetUp() override {
    Layer2Test::SetUp();
    addFrame("MasterReq", kMasterRequestId, 8, Diagnostic, ChecksumClassic);
    addFrame("SlaveResp", kSlaveResponseId, 8, Diagnostic, ChecksumClassic);
  }

  // A Defined node holding its NAD from generation 0, with the given frames
  // as its configurable frames in order (message identifiers 1, 2, ...).
  uint32_t addNode(const NodeSpec& spec, std::initializer_list<uint32_t> configurable = {}) {
    uint32_t index = 0;
    EXPECT_EQ(findOrAddNode(db_, spec.name, &index), 1);
    LdfNode* record = getNode(db_, index);
    record->state = Defined;
    record->initialNad = spec.nad;
    record->supplierId = spec.supplier;
    record->functionId = spec.function;
    record->variant = spec.variant;
    record->protocolVersion = spec.protocol;
    EXPECT_EQ(addNadAssignment(db_, record, spec.nad, 0), 1);
    uint16_t messageId = 1;
    for (uint32_t frame : configurable) {
      ConfigurableFrame entry{frame, messageId++};
      EXPECT_EQ(appendCopy(&record->configurableFrames, &entry, 1), 1);
    }
    return index;
  }
  LdfNode* node(uint32_t index) { return getNode(db_, index); }

  // The node holding `nad` at `generation`, or 0 for none.
  uint32_t nodeAt(uint8_t nad, uint32_t generation) {
    uint32_t index = 0;
    return findNodeByNad(db_, nad, generation, &index) ? index : 0;
  }
  // The frame holding `id` at `generation`, or -1 for none.
  int64_t frameAt(uint8_t id, uint32_t generation) {
    uint32_t index = 0;
    return findFrameById(db_, id, generation, &index) ? index : -1;
  }
  std::string textOf(const Layer2Record& record) {
    const char* text = textById(decoder_, record.text);
    return text != nullptr ? text : "";
  }

  static void request(Layer1Script* script, const std::vector<uint8_t>& data) {
    script->frame(kMasterRequestId, data, synth::ChecksumModel::Classic);
  }
  static void response(Layer1Script* script, const std::vector<uint8_t>& data) {
    script->frame(kSlaveResponseId, data, synth::ChecksumModel::Classic);
  }
};

}  // namespace lindec
