/*
 * Exercises loading a plug-in library from a path: two ways a load is refused, with the message
 * left in the error string, and a successful load whose entry point is then run against a Host.
 * Ownership of the loaded module is followed through a move and through a later failed load.
 */
#include "host/plugin_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "host/host.h"

namespace lindec::host {
namespace {

TEST(PluginLoader, MissingFileNamesThePathAndTheReason) {
  PluginLoader loader;
  std::string error;
  const std::string path = "/nonexistent/dir/liblindec.so";
  EXPECT_FALSE(loader.load(path, &error));
  const std::string prefix = "cannot load plug-in '" + path + "': ";
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // text after the prefix is not fixed and only has to be non-empty.
  ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
  EXPECT_GT(error.size(), prefix.size()) << "the loader's reason is missing";
  EXPECT_FALSE(loader.loaded());
  EXPECT_EQ(loader.entry(), nullptr);
}

TEST(PluginLoader, ModuleWithoutEntryPointIsRefused) {
  PluginLoader loader;
  std::string error;
  EXPECT_FALSE(loader.load(LINDEC_TEST_NO_ENTRY_PLUGIN, &error));
  EXPECT_EQ(error, std::string("plug-in '") + LINDEC_TEST_NO_ENTRY_PLUGIN +
                       "' has no PROTO_Interface entry point");
  EXPECT_FALSE(loader.loaded());
}

TEST(PluginLoader, LoadsAnEntryPointThatWorksAfterAMove) {
  PluginLoader first;
  std::string error;
  ASSERT_TRUE(first.load(LINDEC_TEST_FAKE_PLUGIN, &error)) << error;
  ASSERT_NE(first.entry(), nullptr);

  PluginLoader loader = std::move(first);
  EXPECT_FALSE(first.loaded());
  EXPECT_EQ(first.entry(), nullptr);
  ASSERT_TRUE(loader.loaded());
  EXPECT_EQ(loader.path(), LINDEC_TEST_FAKE_PLUGIN);

  Host host;
  EXPECT_EQ(loader.entry()(host.proto(), 0), 1);
  EXPECT_EQ(host.proto()->pluginVersion, 2u);
  EXPECT_EQ(host.layerCount(), 1u);
  ASSERT_EQ(host.decoders().size(), 1u);
  EXPECT_EQ(host.decoders()[0].recordSize, 32u);
  EXPECT_EQ(host.log(), std::vector<std::string>{"fake plug-in ready"});

  // A failed load leaves nothing half-loaded behind.
  EXPECT_FALSE(loader.load("/nonexistent.so", &error));
  // The loader still held the fake plug-in before this call, so a failed load also gives up the
  // one loaded earlier.
  EXPECT_FALSE(loader.loaded());
}

}  // namespace
}  // namespace lindec::host
