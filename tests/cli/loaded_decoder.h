// A capture decoded through the plug-in module as the command loads it,
// with the sync tolerance the command derives from the capture.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/capture.h"
#include "cli/jitter_default.h"
#include "host/decode_pass.h"
#include "host/host.h"
#include "host/plugin_loader.h"
#include "host/sample_source.h"

namespace lindec::cli {

struct LoadedDecoder {
  host::PluginLoader plugin;
  host::Host host;
  host::TransitionSource samples;
  std::vector<host::LayerResult> results;

  // Runs every layer over `capture`; a test failure when anything refuses.
  void decode(const capture::Capture& capture) {
    std::string error;
    ASSERT_TRUE(plugin.load(LINDEC_PLUGIN_PATH, &error)) << error;
    host.options().set("<jitterSyncFieldDiv>",
                       std::to_string(jitterDivisorForSamplePeriod(capture.samplePeriodNs)));
    samples = host::TransitionSource(capture.transitions);
    host.setSamples(&samples);
    ASSERT_EQ(plugin.entry()(host.proto(), 0), 1);
    ASSERT_TRUE(host::runDecodePass(host, &results, &error)) << error;
  }
};

}  // namespace lindec::cli
