/*
 * Checks how a decode pass runs the layers registered with a Host, using fake decoders in place of
 * real ones. registerFake() hands a FakeLayer to the host as the decoder's context;
 * runDecodePass() then calls fakeDecode(), which notes the arguments of that run in the FakeLayer
 * and writes records or answers an error. The tests compare these notes with the LayerResult list:
 * order of layers, input pointers, capacities tried and the point where the pass stops. The last
 * tests check the capacity arithmetic by itself, at the edges of int32_t.
 */
#include "host/decode_pass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lindec/proto_host.h"

namespace lindec::host {
namespace {

// What the fake decoders write: enough to tell where a record came from.
struct FakeRecord {
  uint32_t layer;
  int32_t index;
  // Kept in the record itself, so a test can tell which buffer a layer read after the pass is
  // over.
  const void* input;  // the input the run was given
};

// One fake layer: writes `needed` records, answering -1 while the capacity
// is smaller, or answers `failWith` when that is set.
struct FakeLayer {
  FakeLayer(uint32_t layer, int32_t needed, int32_t failWith = 0)
      : layer(layer), needed(needed), failWith(failWith) {}

  uint32_t layer;
  int32_t needed;
  int32_t failWith;
  // Null unless a test sets it; the order of runs is then not noted.
  std::vector<uint32_t>* order = nullptr;  // shared by the layers of one pass
  // This list and the two below gain one entry per run, so a retried layer has several and a layer
  // that was not reached has none.
  std::vector<int32_t> capacities;
  std::vector<const void*> inputs;
  std::vector<int32_t> inputCounts;
};

int32_t fakeDecode(ProtoHost*, void* output, int32_t capacity, const void* input,
                   int32_t inputCount, void* context) {
  auto* fake = static_cast<FakeLayer*>(context);
  if (fake->order != nullptr) fake->order->push_back(fake->layer);
  fake->capacities.push_back(capacity);
  fake->inputs.push_back(input);
  fake->inputCounts.push_back(inputCount);
  // Comes before the capacity check, so a layer set to fail does so on its first run. The
  // arguments are noted by then, which lets tests see failing runs too.
  if (fake->failWith != 0) return fake->failWith;
  // -1 asks for more room; nothing is written, and the pass calls again with a larger capacity.
  if (capacity < fake->needed) return -1;
  auto* records = static_cast<FakeRecord*>(output);
  for (int32_t i = 0; i < fake->needed; ++i)
    records[i] = {fake->layer, i, input};
  return fake->needed;
}

// The host gets the bare pointer as context, so `fake` must stay alive and in place until the pass
// is over.
void registerFake(Host& host, FakeLayer* fake) {
  host.proto()->registerDecoder(host.proto(), fakeDecode, fake, sizeof(FakeRecord), fake->layer);
}

// `index` must be below the result's count: record() answers null outside it, and this
// dereferences the answer.
const FakeRecord& recordAt(const LayerResult& result, int32_t index) {
  return *static_cast<const FakeRecord*>(result.record(index));
}

// Seven samples with three falling edges: layer 1 starts with room for 5.
const TransitionSource kSamples({{0, 1}, {10, 0}, {20, 1}, {30, 0}, {40, 1}, {50, 0}, {60, 0}});

TEST(DecodePass, RunsLayersInOrderEachOnThePreviousOutput) {
  Host host;
  host.setSamples(&kSamples);
  std::vector<uint32_t> order;
  FakeLayer l1{1, 4}, l2{2, 5}, l3{3, 12};
  // Registered as 3, 1, 2, so the order 1, 2, 3 expected below can only come from the layer
  // numbers.
  for (FakeLayer* f : {&l3, &l1, &l2}) {
    f->order = &order;
    registerFake(host, f);
  }

  std::vector<LayerResult> results;
  // A successful pass has to clear text left over from an earlier one.
  std::string error = "stale";
  ASSERT_TRUE(runDecodePass(host, &results, &error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 3}));
  ASSERT_EQ(results.size(), 3u);

  // Each layer fitted in the room its bound gave: 3 edges + 2, 4 + 1, 2 * 5 + 2.
  EXPECT_EQ(l1.capacities, std::vector<int32_t>{5});
  EXPECT_EQ(l2.capacities, std::vector<int32_t>{5});
  EXPECT_EQ(l3.capacities, std::vector<int32_t>{12});

  // Layer 1 has no records to read: it gets a null input with the number of samples, and would
  // fetch the samples through the host.
  EXPECT_EQ(l1.inputs[0], nullptr);
  EXPECT_EQ(l1.inputCounts[0], kSamples.count());
  // Equal pointers mean that a layer reads the previous layer's records in place, not a copy of
  // them.
  EXPECT_EQ(l2.inputs[0], results[0].record(0));
  EXPECT_EQ(l2.inputCounts[0], 4);
  EXPECT_EQ(l3.inputs[0], results[1].record(0));
  EXPECT_EQ(l3.inputCounts[0], 5);

  for (const LayerResult& r : results) {
    EXPECT_EQ(r.runs, 1);
    EXPECT_EQ(r.recordSize, sizeof(FakeRecord));
  }
  EXPECT_EQ(results[2].layer, 3u);
  EXPECT_EQ(results[2].count(), 12);
  EXPECT_EQ(recordAt(results[2], 11).index, 11);
  // Index 12 is one past the last of 12 records.
  EXPECT_EQ(results[2].record(12), nullptr);
  EXPECT_EQ(results[2].record(-1), nullptr);
}

TEST(DecodePass, DoublesTheCapacityUntilTheLayerFits) {
  Host host;
  host.setSamples(&kSamples);
  // Layer 1 starts at 5 and needs 21, so it runs with 5, 10, 20 and 40. Layer 2 then starts from
  // the 21 records written, not from the capacity of 40: 21 + 1 = 22, then 44, then 88 for its 50.
  FakeLayer l1{1, 21}, l2{2, 50};
  registerFake(host, &l1);
  registerFake(host, &l2);

  std::vector<LayerResult> results;
  std::string error;
  ASSERT_TRUE(runDecodePass(host, &results, &error)) << error;
  EXPECT_EQ(l1.capacities, (std::vector<int32_t>{5, 10, 20, 40}));
  EXPECT_EQ(results[0].runs, 4);
  EXPECT_EQ(results[0].capacity, 40);
  EXPECT_EQ(results[0].count(), 21);
  EXPECT_EQ(l2.capacities, (std::vector<int32_t>{22, 44, 88}));

  // Every run of layer 2 read the same, final layer-1 records, and they are
  // still there, unmoved, after the pass.
  for (const void* input : l2.inputs)
    EXPECT_EQ(input, results[0].record(0));
  EXPECT_EQ(recordAt(results[0], 20).index, 20);
  EXPECT_EQ(recordAt(results[1], 49).input, results[0].record(0));
}

TEST(DecodePass, StopsAtAFailingLayer) {
  struct Case {
    int32_t failWith;
    const char* error;
  };
  // Unlike -1, the other negative answers end the pass at once. An answer of 6 is refused as well:
  // layer 1 wrote 4 records, so layer 2 had room for 4 + 1 = 5.
  for (const Case c : {Case{-2, "layer 2 answered -2 (cancelled or out of memory)"},
                       Case{-7, "layer 2 answered -7"},
                       Case{6, "layer 2 answered 6 records for a capacity of 5"}}) {
    SCOPED_TRACE(c.error);
    Host host;
    host.setSamples(&kSamples);
    FakeLayer l1{1, 4}, l2{2, 0, c.failWith}, l3{3, 1};
    for (FakeLayer* f : {&l1, &l2, &l3})
      registerFake(host, f);

    std::vector<LayerResult> results;
    std::string error;
    EXPECT_FALSE(runDecodePass(host, &results, &error));
    EXPECT_EQ(error, c.error);
    ASSERT_EQ(results.size(), 2u);
    // The failing layer keeps its raw answer in `result` while count() is 0, so even the
    // impossible 6 does not let a caller read records.
    EXPECT_EQ(results[1].result, c.failWith);
    EXPECT_EQ(results[1].count(), 0);
    EXPECT_EQ(results[0].count(), 4);  // the earlier layer's output is kept
    EXPECT_TRUE(l3.capacities.empty());
  }
}

TEST(DecodePass, RefusesRegistrationsItCannotRun) {
  struct Case {
    DecodeFn decode;
    uint32_t recordSize;
    uint32_t layer;
    const char* error;
  };
  for (const Case c : {Case{nullptr, 32, 1, "layer 1 registered no decode function"},
                       Case{fakeDecode, 0, 1, "layer 1 registered records of size 0"},
                       Case{fakeDecode, 32, 0, "a decoder is registered for layer 0"}}) {
    SCOPED_TRACE(c.error);
    Host host;
    FakeLayer fake{c.layer, 0};
    host.proto()->registerDecoder(host.proto(), c.decode, &fake, c.recordSize, c.layer);
    std::vector<LayerResult> results;
    std::string error;
    EXPECT_FALSE(runDecodePass(host, &results, &error));
    EXPECT_EQ(error, c.error);
    // The registration is refused before any decoder runs.
    EXPECT_TRUE(fake.capacities.empty());
  }
}

TEST(DecodePass, LayerWithoutAnEarlierLayerGetsNoInput) {
  Host host;  // no samples either
  // Layer 2 is left out. Layer 3 must not be given layer 1's output instead, so it gets null and
  // 0, and room for 2 * 0 + 2 = 2.
  FakeLayer l1{1, 0}, l3{3, 2};
  registerFake(host, &l1);
  registerFake(host, &l3);
  std::vector<LayerResult> results;
  std::string error;
  ASSERT_TRUE(runDecodePass(host, &results, &error)) << error;
  EXPECT_EQ(l1.inputCounts, std::vector<int32_t>{0});
  EXPECT_EQ(l1.capacities, std::vector<int32_t>{2});
  EXPECT_EQ(l3.inputs, std::vector<const void*>{nullptr});
  EXPECT_EQ(l3.inputCounts, std::vector<int32_t>{0});
  EXPECT_EQ(l3.capacities, std::vector<int32_t>{2});
}

TEST(DecodePass, NothingRegisteredIsAnEmptySuccess) {
  Host host;
  // Starts with one stale result, which the pass must drop even though it runs nothing.
  std::vector<LayerResult> results(1);
  std::string error;
  EXPECT_TRUE(runDecodePass(host, &results, &error));
  EXPECT_TRUE(results.empty());
}

// The bounds are input + 2 for layer 1, input + 1 for layer 2 and 2 * input + 2 for layer 3.
// INT32_MAX - 2 on layer 1 reaches the maximum exactly and one more is cut to it; on layer 3, 2^30
// - 2 gives 2^31 - 2, still one below it.
TEST(DecodeCapacity, BoundsSaturateAtInt32Max) {
  struct Case {
    uint32_t layer;
    int64_t input;
    int32_t capacity;
  };
  const Case cases[] = {
      {1, 0, 2},
      {1, INT32_MAX - 2, INT32_MAX},
      {1, INT32_MAX - 1, INT32_MAX},
      {1, int64_t{1} << 40, INT32_MAX},
      {2, 0, 1},
      {2, 41, 42},
      {2, INT32_MAX, INT32_MAX},
      {3, 0, 2},
      {3, 5, 12},
      {3, (int64_t{1} << 30) - 2, INT32_MAX - 1},
      {3, int64_t{1} << 30, INT32_MAX},
      {3, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(initialCapacity(c.layer, c.input), c.capacity)
        << "layer " << c.layer << " input " << c.input;
  }
}

TEST(DecodeCapacity, GrowthDoublesUpToInt32MaxThenGivesUp) {
  EXPECT_EQ(grownCapacity(1), 2);
  EXPECT_EQ(grownCapacity(5), 10);
  // Doubling 0 would give 0 again and the retries would not end.
  EXPECT_EQ(grownCapacity(0), 1);
  // Twice 2^30 is one more than an int32_t holds, so the last step goes to the maximum instead.
  EXPECT_EQ(grownCapacity(1 << 30), INT32_MAX);
  EXPECT_EQ(grownCapacity(INT32_MAX - 1), INT32_MAX);
  // No larger capacity exists, so the caller is told to stop retrying.
  EXPECT_EQ(grownCapacity(INT32_MAX), std::nullopt);
}

}  // namespace
}  // namespace lindec::host
