// `decode --bus` and `stats --bus`: several LIN buses of one capture, each
// a channel with its own LDF, decoded side by side and written as one
// stream in time order with each line marked by its bus.
#pragma once

#include <string>
#include <vector>

#include "cli/decode_request.h"
#include "cli/decode_steps.h"
#include "cli/terminal.h"
#include "host/plugin_loader.h"

namespace lindec::cli {

struct BusSpec {
  std::string channel;  // a name or number, as --channel takes it
  std::string ldf;      // a file, "auto", or empty: layer 1 alone
};

// "CHANNEL[:LDF]" each. False with a message for an empty channel or LDF.
bool parseBusSpecs(const std::vector<std::string>& values, std::vector<BusSpec>* buses,
                   std::string* error);

// The request's buses, `all` resolved to the channels with traffic. The
// exit code after saying why when they cannot be had, else -1.
int resolveBuses(const DecodeRequest& request, Progress& progress, std::vector<BusSpec>* buses);

// The cluster of one channel of the capture from a layer-1 pass over it
// (--bus CHANNEL:auto; through the request's glitch filter, its notes
// naming `busName`) into *cluster, and as an LDF in *ldf that *options
// then names; a file
// only, since the capture is read twice. The exit code after saying why it
// cannot be had, else -1.
int inferChannelLdf(const DecodeRequest& request, host::PluginLoader& plugin, Progress& progress,
                    const std::string& channel, const std::string& busName, TemporaryLdf* ldf,
                    PluginOptions* options, infer::InferredCluster* cluster);

// Runs the request's buses. Returns the exit code.
int runBusDecode(const DecodeRequest& request, host::PluginLoader& plugin, Progress& progress,
                 PhaseTimes& times);

}  // namespace lindec::cli
