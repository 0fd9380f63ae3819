// The entry point as another host sees it: the module loaded from disk,
// options and layers registered through the host interface only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/plugin_loader.h"
#include "host/text_sink.h"
#include "lindec/proto_host.h"
#include "lindec/records.h"

namespace lindec {
namespace {

class LoadedPlugin : public testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so create is not called without a
  // module.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(loader_.load(LINDEC_PLUGIN_PATH, &error)) << error;
  }
  int32_t create(host::Host& host) { return loader_.entry()(host.proto(), 0); }

  // As a fixture member it outlives the hosts, which are locals of the test bodies and hold
  // function pointers into the module.
  host::PluginLoader loader_;
};

TEST_F(LoadedPlugin, RegistersSixOptionsInOrderWithTheirDefaults) {
  host::Host host;
  ASSERT_EQ(create(host), 1);
  const auto& options = host.options().registered();
  // Ends the test before the loop below indexes a list that is too short.
  ASSERT_EQ(options.size(), 6u);
  struct Expected {
    const char* descriptor;
    uint32_t typeCode;
  };
  const Expected expected[] = {{"<channel>", 256},
                               {"<ldf>", 1792},
                               {"SHOWnoenc,HIDEnoenc", 5632},
                               {"<compositeConfig>", 5888},
                               {"<jitterSyncFieldDiv>", 4608},
                               {"<maxSpikeTime>", 5120}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(options[i].descriptor, expected[i].descriptor);
    EXPECT_EQ(options[i].typeCode, expected[i].typeCode);
  }
  // The channel registers no storage. The other options are read through a pointer of the type
  // each one stores, and since no value was set on this host they show the defaults.
  EXPECT_EQ(options[0].storage, nullptr);
  EXPECT_STREQ(static_cast<const char*>(options[1].storage), "");
  EXPECT_EQ(*static_cast<const uint8_t*>(options[2].storage), 0);
  EXPECT_STREQ(static_cast<const char*>(options[3].storage), "");
  EXPECT_EQ(*static_cast<const int32_t*>(options[4].storage), 200);
  // The property tests repeat this default as kDefaultSpikeNs, so the two have to change together.
  EXPECT_EQ(*static_cast<const int64_t*>(options[5].storage), 12800);
}

TEST_F(LoadedPlugin, RegistersLayerOneOnlyWithoutAnLdfPath) {
  host::Host host;
  ASSERT_EQ(create(host), 1);
  ASSERT_EQ(host.decoders().size(), 1u);
  EXPECT_EQ(host.decoders()[0].layer, 1u);
  EXPECT_EQ(host.decoders()[0].recordSize, 32u);
  ASSERT_EQ(host.displays().size(), 1u);
  EXPECT_EQ(host.displays()[0].layer, 1u);
  // Display and decoder get the same context, which is how both reach the one instance.
  EXPECT_EQ(host.displays()[0].context, host.decoders()[0].context);
  EXPECT_TRUE(host.labels().empty());
  EXPECT_EQ(host.setLayerCountCalls(), 0u);
}

// All three layers on the one instance, in layer order, layer 3 with its
// label, and then the layer count.
TEST_F(LoadedPlugin, RegistersTheUpperLayersWithAnLdfPath) {
  host::Host host;
  // The path has to be set before create, because the entry point decides during that call which
  // layers to register.
  host.options().set("<ldf>", "cluster.ldf");
  ASSERT_EQ(create(host), 1);
  ASSERT_EQ(host.decoders().size(), 3u);
  ASSERT_EQ(host.displays().size(), 3u);
  // Layer 1's context serves as the reference that every other registration is compared with.
  const void* instance = host.decoders()[0].context;
  for (uint32_t layer : {1u, 2u, 3u}) {
    // Indexing by layer - 1 is what checks the order: layer 2 has to be the second registration.
    const auto& decoder = host.decoders()[layer - 1];
    EXPECT_EQ(decoder.layer, layer);
    EXPECT_EQ(decoder.recordSize, layer == 1 ? 32u : 48u);
    EXPECT_NE(decoder.decode, nullptr);
    EXPECT_EQ(decoder.context, instance);
    const auto& display = host.displays()[layer - 1];
    EXPECT_EQ(display.layer, layer);
    EXPECT_NE(display.display, nullptr);
    EXPECT_EQ(display.context, instance);
  }
  ASSERT_EQ(host.labels().size(), 1u);
  EXPECT_EQ(host.labels()[0].layer, 3u);
  EXPECT_NE(host.labels()[0].label, nullptr);
  EXPECT_EQ(host.labels()[0].context, instance);
  EXPECT_EQ(host.setLayerCountCalls(), 1u);
  EXPECT_EQ(host.layerCount(), 3u);
}

TEST_F(LoadedPlugin, AnswersInPluginVersionFromHostVersionTwoOn) {
  // A version 1 host finds 0 in the field, and a version 3 host still reads 2, so the answer is
  // not an echo of the host's version.
  for (auto [version, answer] : {std::pair{1u, 0u}, std::pair{2u, 2u}, std::pair{3u, 2u}}) {
    host::Host host(version);
    ASSERT_EQ(create(host), 1);
    EXPECT_EQ(host.proto()->pluginVersion, answer) << "host version " << version;
  }
}

// The first allocation is the instance, the second its log's buffer.
TEST_F(LoadedPlugin, FailsAndRegistersNothingWithoutMemory) {
  // Each round takes a fresh host, so that the allocation count starts over. The empty lists show
  // that both allocations come before the first registration.
  for (uint64_t failing : {1u, 2u}) {
    host::Host host;
    host.arena().failAllocation(failing);
    EXPECT_EQ(create(host), -1);
    EXPECT_TRUE(host.options().registered().empty());
    EXPECT_TRUE(host.decoders().empty());
  }
}

// A braced list cannot stand as an operand of a comparison; passing it through a function gives
// EXPECT_EQ a vector to compare.
std::vector<host::TextSpan> spans(std::initializer_list<host::TextSpan> list) {
  return list;
}

TEST_F(LoadedPlugin, DisplaysLayerOneRecordsWithTheirStyles) {
  host::Host host;
  ASSERT_EQ(create(host), 1);
  // Builds a record by hand and displays it directly, so no decoding is involved. Fields that are
  // not set stay zero.
  auto show = [&](uint32_t kind, uint8_t value, uint32_t flags) {
    Layer1Record record{};
    record.kind = kind;
    record.value = value;
    record.flags = flags;
    return host.display(1, &record);
  };
  EXPECT_EQ(show(KindBreak, 0, 0), spans({{1, "breakfield"}}));
  EXPECT_EQ(show(KindSync, 0, 0), spans({{1, "syncfield"}}));
  EXPECT_EQ(show(KindData, 0x5A, 0), spans({{17, "databyte: "}, {1, "0x5a"}}));
  EXPECT_EQ(show(KindData, 0x07, StopBitError),
            spans({{17, "databyte: "}, {1, "0x07"}, {19, "   ERROR: stopbit!"}}));
  // Both errors share one span of style 19, the stop bit first; they do not get a span each.
  EXPECT_EQ(
      show(KindData, 0xFF, StopBitError | UndefinedBitValue),
      spans(
          {{17, "databyte: "}, {1, "0xff"}, {19, "   ERROR: stopbit!   ERROR: undef bit value!"}}));
  EXPECT_EQ(show(KindData, 0x00, UndefinedBitValue),
            spans({{17, "databyte: "}, {1, "0x00"}, {19, "   ERROR: undef bit value!"}}));
  // A kind that the display does not know writes no text at all.
  EXPECT_TRUE(show(7, 0, 0).empty());
}

}  // namespace
}  // namespace lindec
