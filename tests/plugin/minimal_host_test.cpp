// A host written from the interface header alone, without our host library:
// it loads the module, decodes a hand-made capture and checks the records.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <vector>

#include "lindec/proto_host.h"
#include "lindec/records.h"

namespace {

using lindec::ProtoHost;

struct Edge {
  int64_t time;
  uint32_t level;
};

// The ProtoHost comes first so the slots can find the rest.
struct MinimalHost {
  ProtoHost proto;
  std::vector<Edge> edges;
  std::vector<void*> blocks;
  lindec::DecodeFn decode = nullptr;
  void* context = nullptr;
};

MinimalHost* self(ProtoHost* proto) {
  // The cast holds only while proto is the first member, so that both objects share one address.
  return reinterpret_cast<MinimalHost*>(proto);
}

void* allocate(ProtoHost* proto, uint32_t size) {
  // A size of 0 still yields a block of its own, and calloc hands it out zeroed. Each block is
  // noted so that the test can free it at the end.
  void* block = std::calloc(1, size ? size : 1);
  self(proto)->blocks.push_back(block);
  return block;
}
int32_t ignoreValue(ProtoHost*, uint32_t) {
  return 0;
}
// Dropping the storage pointer leaves each option at the value the module gave it.
int32_t registerOption(ProtoHost*, void*, const char*, uint32_t) {
  return 0;
}
int32_t neverCancel(ProtoHost*) {
  return 0;
}
void getSample(ProtoHost* proto, int32_t index, int64_t* time, uint32_t* level) {
  // The index is not checked: it has to lie below the number of edges, and a negative one would
  // turn into a huge size_t.
  const Edge& edge = self(proto)->edges[static_cast<size_t>(index)];
  *time = edge.time;
  *level = edge.level;
}
int32_t writeText(ProtoHost*, const char*) {
  return 0;
}
int32_t writeFormatted(ProtoHost*, const char*, va_list) {
  return 0;
}
int32_t registerDecoder(ProtoHost* proto, lindec::DecodeFn decode, void* context, uint32_t,
                        uint32_t layer) {
  // Decoders of other layers are accepted but not kept, so decode and context stay a pair.
  if (layer == 1) {
    self(proto)->decode = decode;
    self(proto)->context = context;
  }
  return 0;
}
int32_t registerDisplay(ProtoHost*, lindec::DisplayFn, void*, uint32_t) {
  return 0;
}
int32_t registerLabel(ProtoHost*, lindec::LabelFn, void*, uint32_t) {
  return 0;
}
void reserved(ProtoHost*) {}

// Break of 13 bits, delimiter, sync 0x55 and the byte 0xC1 at 100 us per bit.
std::vector<Edge> oneHeader() {
  const int64_t bit = 100000;
  std::vector<Edge> edges{{0, 1}};
  int64_t t = 10 * bit;
  // Stamps the level at the current time, then moves t on, so each phase starts where the last one
  // ended: the break at 1000000, the delimiter at 2300000.
  auto phase = [&](uint32_t level, int64_t bits) {
    edges.push_back({t, level});
    t += bits * bit;
  };
  phase(0, 13);  // break
  phase(1, 1);   // delimiter
  for (uint8_t byte : {0x55, 0xC1}) {
    phase(0, 1);  // start bit
    // Least significant bit first: 0xC1 goes out as 1, 0, 0, 0, 0, 0, 1, 1.
    for (int i = 0; i < 8; ++i)
      phase((byte >> i) & 1, 1);
    phase(1, 1);  // stop bit
  }
  edges.push_back({t + 3 * bit, 1});
  // Keep only the level changes, the first and the last sample.
  std::vector<Edge> changes{edges.front()};
  // The last sample is left out of the loop: it repeats the stop bit's level and would be dropped,
  // although it marks the end of the capture at 4700000.
  for (size_t i = 1; i + 1 < edges.size(); ++i) {
    if (edges[i].level != changes.back().level) changes.push_back(edges[i]);
  }
  changes.push_back(edges.back());
  return changes;
}

TEST(MinimalHost, DecodesAHeaderThroughTheModule) {
  void* module = dlopen(LINDEC_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto entry =
      reinterpret_cast<int32_t (*)(ProtoHost*, uint32_t)>(dlsym(module, "PROTO_Interface"));
  ASSERT_NE(entry, nullptr);

  MinimalHost host{};
  // The slots are filled by position, so their order has to follow the declaration of ProtoHost.
  host.proto = ProtoHost{1,
                         allocate,
                         ignoreValue,
                         ignoreValue,
                         registerOption,
                         neverCancel,
                         getSample,
                         writeText,
                         writeFormatted,
                         ignoreValue,
                         registerDecoder,
                         registerDisplay,
                         registerLabel,
                         {reserved, reserved, reserved, reserved, reserved, reserved},
                         0};
  host.edges = oneHeader();
  ASSERT_EQ(entry(&host.proto, 0), 1);
  ASSERT_NE(host.decode, nullptr);

  lindec::Layer1Record records[8] = {};
  int32_t written = host.decode(&host.proto, records, 8, nullptr,
                                static_cast<int32_t>(host.edges.size()), host.context);
  ASSERT_EQ(written, 3);
  EXPECT_EQ(records[0].kind, lindec::KindBreak);
  EXPECT_EQ(records[0].startTime, 1000000);
  EXPECT_EQ(records[0].endTime, 2300000);
  EXPECT_EQ(records[1].kind, lindec::KindSync);
  // The record covers the start bit alone; the character runs on to 3400000, where the data record
  // begins.
  EXPECT_EQ(records[1].startTime, 2400000);
  EXPECT_EQ(records[1].endTime, 2500000);
  EXPECT_EQ(records[2].kind, lindec::KindData);
  EXPECT_EQ(records[2].value, 0xC1);
  EXPECT_EQ(records[2].flags, 0u);
  EXPECT_EQ(records[2].startTime, 3400000);
  EXPECT_EQ(records[2].endTime, 4400000);

  // Freed only after the decode, which works on memory from these blocks, and before the module is
  // closed.
  for (void* block : host.blocks)
    std::free(block);
  dlclose(module);
}

}  // namespace
