// Layer 3 of a decoder instance (linked, not loaded) run through our host on
// layer-2 records written by hand, with a database the test fills directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/text_sink.h"
#include "instance/lin_decoder.h"
#include "ldf/database.h"
#include "ldf/database_assignments.h"
#include "ldf/database_lookup.h"
#include "lindec/proto_host.h"
#include "lindec/records.h"
#include "support/record_array.h"

namespace lindec {

using Spans = std::vector<host::TextSpan>;

// Rules of an encoding type, as the parser leaves them.
inline EncodingValue logicalRule(uint16_t value, const char* text) {
  EncodingValue rule{};
  rule.kind = LogicalValue;
  rule.minValue = value;
  std::strncpy(rule.text, text, sizeof rule.text - 1);
  return rule;
}
inline EncodingValue physicalRule(uint16_t min, uint16_t max, double scale, double offset,
                                  const char* unit) {
  EncodingValue rule{};
  rule.kind = PhysicalValue;
  rule.minValue = min;
  rule.physical.maxValue = max;
  rule.physical.scale = scale;
  rule.physical.offset = offset;
  std::strncpy(rule.physical.unit, unit, sizeof rule.physical.unit - 1);
  return rule;
}
inline EncodingValue kindRule(uint8_t kind) {
  EncodingValue rule{};
  rule.kind = kind;
  return rule;
}

struct Layer3Run {
  int32_t result = 0;
  std::vector<Layer3Record> records;    // the first `result` slots (none on failure)
  const Layer2Record* input = nullptr;  // where the run's input is kept
};

class Layer3Test : public testing::Test {
 protected:
  static constexpr int64_t kFrameTime = 3000000;  // ns a hand-made record lasts
  static constexpr int64_t kGapTime = 1000000;

  void SetUp() override {
    // The path only makes the instance register the upper layers; no
    // layer-1 run reads it, so the database is the one the test fills.
    host_.options().set("<ldf>", "filled-by-the-test.ldf");
    ASSERT_EQ(PROTO_Interface(host_.proto(), 0), 1);
    for (const auto& entry : host_.decoders()) {
      if (entry.layer == 3) layer3_ = entry;
    }
    ASSERT_NE(layer3_.decode, nullptr) << "layer 3 not registered";
    decoder_ = static_cast<LinDecoder*>(layer3_.context);
    db_ = static_cast<LdfDatabase*>(host_.arena().allocate(sizeof(LdfDatabase)));
    ASSERT_NE(db_, nullptr);
    ASSERT_EQ(initDatabase(db_, ownerOf(decoder_), nullptr), 1);
    decoder_->database = db_;
  }

  // A defined frame holding `id` from generation 0.
  uint32_t addFrame(const char* name, uint8_t id, uint8_t length, uint8_t kind = Unconditional) {
    uint32_t index = 0;
    EXPECT_EQ(findOrAddFrame(db_, name, &index), 1);
    LdfFrame* frame = getFrame(db_, index);
    frame->defined = 1;
    frame->kind = kind;
    frame->length = length;
    EXPECT_EQ(addFrameIdAssignment(db_, frame, id, 0), 1);
    return index;
  }
  // An event-triggered frame carrying `associated`.
  uint32_t addEventTriggered(const char* name, uint8_t id, uint8_t length,
                             std::vector<uint32_t> associated) {
    const uint32_t index = addFrame(name, id, length, EventTriggered);
    for (uint32_t frame : associated) {
      FrameEntry entry{};
      entry.index = frame;
      EXPECT_EQ(appendCopy(&getFrame(db_, index)->entries, &entry, 1), 1);
    }
    return index;
  }
  uint32_t addEncoding(const char* name, std::vector<EncodingValue> rules) {
    uint32_t index = 0;
    EXPECT_EQ(findOrAddEncodingType(db_, name, &index), 1);
    LdfEncodingType* type = getEncodingType(db_, index);
    type->defined = 1;
    for (const EncodingValue& rule : rules)
      EXPECT_EQ(appendCopy(&type->values, &rule, 1), 1);
    return index;
  }
  // A defined signal in `frame` at `bitOffset`, represented by `encoding`
  // unless none is given.
  uint32_t addSignal(uint32_t frame, const char* name, uint8_t sizeBits, uint8_t bitOffset,
                     std::optional<uint32_t> encoding, uint8_t flags = SignalDefined) {
    uint32_t index = 0;
    EXPECT_EQ(findOrAddSignal(db_, name, &index), 1);
    LdfSignal* signal = getSignal(db_, index);
    signal->flags = flags;
    signal->sizeBits = sizeBits;
    if (encoding) {
      signal->flags |= SignalRepresented;
      signal->encodingType = *encoding;
    }
    FrameEntry entry{};
    entry.index = index;
    entry.bitOffset = bitOffset;
    EXPECT_EQ(appendCopy(&getFrame(db_, frame)->entries, &entry, 1), 1);
    return index;
  }
  // A Defined slave node holding `nad` from generation 0.
  uint32_t addNode(const char* name, uint8_t initialNad, uint8_t nad) {
    uint32_t index = 0;
    EXPECT_EQ(findOrAddNode(db_, name, &index), 1);
    LdfNode* node = getNode(db_, index);
    node->state = Defined;
    node->initialNad = initialNad;
    EXPECT_EQ(addNadAssignment(db_, node, nad, 0), 1);
    return index;
  }

  // A layer-2 record after the previous one. Kept by the fixture (in a
  // deque, so earlier records stay in place) for displays.
  Layer2Record record(uint8_t id, std::vector<uint8_t> data, uint8_t flags = 0,
                      uint8_t diagClass = DiagNone) {
    Layer2Record r{};
    r.startTime = now_;
    r.endTime = now_ + kFrameTime;
    now_ += kFrameTime + kGapTime;
    r.id = id;
    r.flags = flags;
    r.diagClass = diagClass;
    r.dataCount = static_cast<uint16_t>(data.size());
    if (data.empty()) {
      // nothing to copy
    } else if (data.size() <= 8) {
      std::memcpy(r.data.bytes, data.data(), data.size());
    } else {
      auto* bytes = static_cast<uint8_t*>(host_.arena().allocate(data.size()));
      std::memcpy(bytes, data.data(), data.size());
      r.data.array = bytes;
    }
    return r;
  }
  Layer2Record diag(uint8_t diagClass, std::vector<uint8_t> data, uint8_t id = 0x3C) {
    return record(id, std::move(data), 0, diagClass);
  }

  // Capacity as our host sizes it (2 x layer-2 records + 2) unless given.
  // The input is kept so that the items' references stay valid.
  Layer3Run run(std::vector<Layer2Record> input, std::optional<int32_t> capacity = {}) {
    inputs_.push_back(std::move(input));
    const std::vector<Layer2Record>& kept = inputs_.back();
    const int32_t count = static_cast<int32_t>(kept.size());
    const int32_t room = capacity.value_or(2 * count + 2);
    Layer3Run out;
    out.input = kept.data();
    out.records.resize(static_cast<size_t>(room) + 1);
    out.result = layer3_.decode(host_.proto(), out.records.data(), room, kept.data(), count,
                                layer3_.context);
    out.records.resize(out.result > 0 ? static_cast<size_t>(out.result) : 0);
    return out;
  }

  // An item of one layer-2 record, as decodeItems makes it, for display.
  Layer3Record item(const Layer2Record& r, uint8_t flags = 0, uint32_t frame = kNoFrame,
                    uint32_t node = 0) {
    singles_.push_back(r);
    Layer3Record out{};
    out.startTime = r.startTime;
    out.flags = flags;
    out.frame = frame;
    out.node = node;
    out.recordCount = 1;
    out.records = &singles_.back();
    return out;
  }

  // The display makes its own short-lived record the instance's host, as
  // every callback does; the fixture's database keeps allocating through
  // the main record.
  Spans show(const Layer3Record& item) {
    Spans spans = host_.display(3, &item);
    useHost(decoder_, host_.proto());
    return spans;
  }
  std::string text(const Layer3Record& item) {
    std::string out;
    for (const auto& span : show(item))
      out += span.text;
    return out;
  }
  std::string label(const Layer3Record& item) { return host_.label(3, &item); }

  host::Host host_;
  host::DecoderEntry layer3_{};
  LinDecoder* decoder_ = nullptr;
  LdfDatabase* db_ = nullptr;

 private:
  int64_t now_ = 1000000;
  std::deque<std::vector<Layer2Record>> inputs_;
  std::deque<Layer2Record> singles_;
};

}  // namespace lindec
