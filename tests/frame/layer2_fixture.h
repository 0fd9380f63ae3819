// Layer 2 of a decoder instance (linked, not loaded) run through our host on
// layer-1 records written by hand or decoded from synthesised traffic, with
// a database the test fills directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "host/host.h"
#include "host/text_sink.h"
#include "instance/lin_decoder.h"
#include "ldf/database.h"
#include "ldf/database_assignments.h"
#include "ldf/database_lookup.h"
#include "lindec/proto_host.h"
#include "lindec/records.h"
#include "synth/lin_math.h"
#include "tests/frame/frame_bytes.h"

namespace lindec {

// Layer-1 records in time order. Every field lasts kFieldTime and is
// followed by kGapTime of idle line.
class Layer1Script {
 public:
  static constexpr int64_t kFieldTime = 520000;  // ten bit times at 19200 baud, in ns
  static constexpr int64_t kGapTime = 50000;

  Layer1Script& field(uint32_t kind, uint8_t value = 0, uint32_t flags = 0) {
    Layer1Record record{};
    record.startTime = now_;
    record.endTime = now_ + kFieldTime;
    record.kind = kind;
    record.value = value;
    record.flags = flags;
    records_.push_back(record);
    now_ += kFieldTime + kGapTime;
    return *this;
  }
  Layer1Script& brk() { return field(KindBreak); }
  Layer1Script& sync() { return field(KindSync); }
  Layer1Script& byte(uint8_t value, uint32_t flags = 0) { return field(KindData, value, flags); }
  Layer1Script& bytes(const std::vector<uint8_t>& values) {
    for (uint8_t value : values)
      byte(value);
    return *this;
  }
  Layer1Script& header(uint8_t pid) { return brk().sync().byte(pid); }
  // A whole frame of identifier `id`: header, data and their checksum.
  Layer1Script& frame(uint8_t id, const std::vector<uint8_t>& data,
                      synth::ChecksumModel model = synth::ChecksumModel::Enhanced) {
    const uint8_t pid = synth::protectedId(id);
    return header(pid).bytes(data).byte(synth::linChecksum(model, pid, data));
  }

  const std::vector<Layer1Record>& records() const { return records_; }
  const Layer1Record& operator[](size_t i) const { return records_.at(i); }
  size_t size() const { return records_.size(); }

 private:
  int64_t now_ = 1000000;
  std::vector<Layer1Record> records_;
};

struct Layer2Run {
  int32_t result = 0;
  std::vector<Layer2Record> records;  // the first `result` slots (none on failure)
};

class Layer2Test : public testing::Test {
 protected:
  void SetUp() override {
    // The path only makes the instance register layer 2; no layer-1 run
    // reads it, so the database is the one the test fills.
    host_.options().set("<ldf>", "filled-by-the-test.ldf");
    ASSERT_EQ(PROTO_Interface(host_.proto(), 0), 1);
    for (const auto& entry : host_.decoders()) {
      if (entry.layer == 2) layer2_ = entry;
    }
    ASSERT_NE(layer2_.decode, nullptr) << "layer 2 not registered";
    decoder_ = static_cast<LinDecoder*>(layer2_.context);
    db_ = static_cast<LdfDatabase*>(host_.arena().allocate(sizeof(LdfDatabase)));
    ASSERT_NE(db_, nullptr);
    ASSERT_EQ(initDatabase(db_, ownerOf(decoder_), nullptr), 1);
    decoder_->database = db_;
  }

  // A defined frame holding `id` from generation 0, as the parser and the
  // link pass leave it.
  uint32_t addFrame(const char* name, uint8_t id, uint8_t length, uint8_t kind = Unconditional,
                    uint8_t model = ChecksumEnhanced) {
    uint32_t index = 0;
    EXPECT_EQ(findOrAddFrame(db_, name, &index), 1);
    LdfFrame* frame = getFrame(db_, index);
    frame->defined = 1;
    frame->kind = kind;
    frame->checksumModel = model;
    frame->length = length;
    EXPECT_EQ(addFrameIdAssignment(db_, frame, id, 0), 1);
    return index;
  }
  // An event-triggered frame with the length and checksum model of its
  // first associated frame (0 and 0 without any).
  uint32_t addEventTriggered(const char* name, uint8_t id,
                             std::initializer_list<uint32_t> carried) {
    const LdfFrame* first = carried.size() > 0 ? getFrame(db_, *carried.begin()) : nullptr;
    uint32_t index = addFrame(name, id, first ? first->length : 0, EventTriggered,
                              first ? first->checksumModel : uint8_t{ChecksumUnset});
    for (uint32_t associated : carried) {
      FrameEntry entry{};
      entry.index = associated;
      EXPECT_EQ(appendCopy(&getFrame(db_, index)->entries, &entry, 1), 1);
    }
    return index;
  }
  LdfFrame* frame(uint32_t index) { return getFrame(db_, index); }

  // Capacity as our host sizes it (layer-1 records + 1) unless given.
  Layer2Run run(const std::vector<Layer1Record>& input, std::optional<int32_t> capacity = {}) {
    const int32_t count = static_cast<int32_t>(input.size());
    const int32_t room = capacity.value_or(count + 1);
    Layer2Run out;
    // One spare slot past the capacity, to show nothing is written there.
    out.records.resize(static_cast<size_t>(room) + 1);
    out.result = layer2_.decode(host_.proto(), out.records.data(), room, input.data(), count,
                                layer2_.context);
    out.records.resize(out.result > 0 ? static_cast<size_t>(out.result) : 0);
    return out;
  }
  Layer2Run run(const Layer1Script& script, std::optional<int32_t> capacity = {}) {
    return run(script.records(), capacity);
  }

  std::vector<host::TextSpan> show(const Layer2Record& record) { return host_.display(2, &record); }
  std::string plain(const Layer2Record& record) {
    std::string text;
    for (const auto& span : show(record))
      text += span.text;
    return text;
  }

  host::Host host_;
  host::DecoderEntry layer2_{};
  LinDecoder* decoder_ = nullptr;
  LdfDatabase* db_ = nullptr;
};

}  // namespace lindec
