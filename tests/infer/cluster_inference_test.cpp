// Inferring a cluster from layer-1 records: the length a frame is answered
// with most often, the checksum model those answers satisfy, the defaults
// for frames never answered, and the speed the sync fields show.
#include "infer/cluster_inference.h"

#include <gtest/gtest.h>

#include <vector>

#include "synth/lin_math.h"

namespace lindec::infer {
namespace {

using synth::ChecksumModel;

constexpr int64_t kBitNs = 52083;  // 19200 baud

// Layer-1 records and the sync fields' falling edges, as a capture gives them.
class Bus {
 public:
  // A header for `id`, then `bytes` (data and checksum), 40 bits apart.
  Bus& frame(uint8_t id, std::vector<uint8_t> bytes, uint8_t pid = 0) {
    records_.push_back({time_, time_ + 13 * kBitNs, KindBreak, 0, 0, {}});
    time_ += 14 * kBitNs;
    for (int edge = 0; edge < 5; ++edge) {
      transitions_.push_back({time_ + 2 * edge * kBitNs, 0});
      transitions_.push_back({time_ + (2 * edge + 1) * kBitNs, 1});
    }
    records_.push_back({time_, time_ + kBitNs, KindSync, 0, 0, {}});
    time_ += 10 * kBitNs;
    byte(pid != 0 ? pid : synth::protectedId(id));
    for (uint8_t value : bytes)
      byte(value);
    time_ += 20 * kBitNs;
    return *this;
  }
  Bus& byte(uint8_t value, uint32_t flags = 0) {
    records_.push_back({time_, time_ + 10 * kBitNs, KindData, flags, value, {}});
    time_ += 10 * kBitNs;
    return *this;
  }
  InferredCluster infer() const { return inferCluster(records_, transitions_); }

 private:
  int64_t time_ = 1000000;
  std::vector<Layer1Record> records_;
  std::vector<host::Transition> transitions_;
};

std::vector<uint8_t> answer(uint8_t id, std::vector<uint8_t> data, ChecksumModel model) {
  data.push_back(synth::linChecksum(model, synth::protectedId(id), data));
  return data;
}

TEST(InferCluster, TakesTheLengthSeenMostOftenAndTheModelItsChecksumsFit) {
  Bus bus;
  bus.frame(0x10, answer(0x10, {1, 2}, ChecksumModel::Enhanced))
      .frame(0x10, answer(0x10, {3, 4}, ChecksumModel::Enhanced))
      .frame(0x10, answer(0x10, {5}, ChecksumModel::Enhanced))  // cut short once
      .frame(0x21, answer(0x21, {9, 8, 7, 6}, ChecksumModel::Classic))
      .frame(0x22, answer(0x22, {1}, ChecksumModel::Enhanced))
      .frame(0x22, answer(0x22, {1, 2}, ChecksumModel::Enhanced));  // a tie: the longer
  const InferredCluster cluster = bus.infer();
  ASSERT_EQ(cluster.frames.size(), 3u);
  EXPECT_EQ(cluster.headers, 6u);
  const InferredFrame& f10 = cluster.frames[0];
  EXPECT_EQ(f10.id, 0x10);
  EXPECT_EQ(f10.headers, 3u);
  EXPECT_EQ(f10.responses, 3u);
  EXPECT_EQ(f10.length, 2);
  EXPECT_EQ(f10.lengthVotes, 2u);
  EXPECT_TRUE(f10.modelKnown);
  EXPECT_EQ(f10.model, ChecksumModel::Enhanced);
  EXPECT_EQ(cluster.frames[1].length, 4);
  EXPECT_EQ(cluster.frames[1].model, ChecksumModel::Classic);
  EXPECT_EQ(cluster.frames[2].length, 2);
}

TEST(InferCluster, UnansweredAndUnfittingFramesGetDefaultsMarkedUnknown) {
  Bus bus;
  bus.frame(0x05, {}).frame(0x25, {}).frame(0x31, {0x11, 0x22, 0x00});
  const InferredCluster cluster = bus.infer();
  ASSERT_EQ(cluster.frames.size(), 3u);
  for (const InferredFrame& frame : cluster.frames)
    EXPECT_FALSE(frame.modelKnown) << int{frame.id};
  EXPECT_FALSE(cluster.frames[0].answered);
  EXPECT_EQ(cluster.frames[0].length, 2);  // as the identifier codes it for LIN 1.x
  EXPECT_EQ(cluster.frames[1].length, 4);
  EXPECT_EQ(cluster.frames[0].model, ChecksumModel::Enhanced);
  EXPECT_TRUE(cluster.frames[2].answered);  // answered, but neither sum fits
  EXPECT_EQ(cluster.frames[2].length, 2);
}

TEST(InferCluster, DiagnosticFramesAreEightBytesClassic) {
  Bus bus;
  bus.frame(0x3C, answer(0x3C, {0x10, 0x06, 0xB2, 0, 0x42, 0, 1, 0x0D}, ChecksumModel::Classic))
      .frame(0x3D, {});
  const InferredCluster cluster = bus.infer();
  ASSERT_EQ(cluster.frames.size(), 2u);
  for (const InferredFrame& frame : cluster.frames) {
    EXPECT_EQ(frame.length, 8);
    EXPECT_EQ(frame.model, ChecksumModel::Classic);
  }
}

TEST(InferCluster, DamagedResponsesAndFaultyIdentifiersDoNotCount) {
  Bus bus;
  // A byte with a bad stop bit inside the response: not a length seen.
  bus.frame(0x10, {0x01}).byte(0x02, StopBitError).byte(0x03);
  // The dominant start of the next break read as a byte is not part of it.
  bus.frame(0x11, answer(0x11, {7, 7}, ChecksumModel::Enhanced)).byte(0x00, StopBitError);
  bus.frame(0x12, answer(0x12, {1}, ChecksumModel::Enhanced), 0x12);  // parity bits wrong
  const InferredCluster cluster = bus.infer();
  ASSERT_EQ(cluster.frames.size(), 2u);
  EXPECT_EQ(cluster.headers, 2u);
  EXPECT_EQ(cluster.frames[0].responses, 0u);
  EXPECT_EQ(cluster.frames[1].length, 2);
  EXPECT_TRUE(cluster.frames[1].modelKnown);
}

TEST(InferCluster, MeasuresTheSpeedFromTheSyncFields) {
  Bus bus;
  bus.frame(0x10, {}).frame(0x11, {});
  const InferredCluster cluster = bus.infer();
  EXPECT_EQ(cluster.measuredSyncFields, 2u);
  EXPECT_NEAR(cluster.bitsPerSecond, 19200, 1);
  EXPECT_EQ(inferCluster({}, {}).bitsPerSecond, 0);
}

}  // namespace
}  // namespace lindec::infer
