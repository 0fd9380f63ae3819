// `lindec decode`: a capture through every layer of the plug-in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "cli/arguments.h"
#include "cli/decode_setup.h"
#include "cli/decoding_commands.h"
#include "cli/exit_codes.h"
#include "decoder_access/instance_view.h"
#include "host/decode_pass.h"
#include "host/host.h"
#include "host/plugin_loader.h"
#include "infer/cluster_inference.h"
#include "noise/short_pulses.h"

namespace lindec::cli {

// `args` are the words after "decode". Returns the exit code.
int runDecode(const std::vector<std::string>& args);

// `lindec ldf --infer`: the cluster of the capture `args` names (a capture
// and decode's options, no --ldf), from a layer-1 pass. ExitOk with
// *cluster filled, else the exit code after saying why.
int inferClusterOfCapture(const std::vector<std::string>& args, infer::InferredCluster* cluster,
                          std::string* capturePath);

// The same for each bus `--bus` names (without LDFs; `all` takes the
// channels with traffic), in order, with the bus's channel name; one entry
// with an empty name without --bus.
struct InferredBus {
  std::string name;
  infer::InferredCluster cluster;
};
int inferClustersOfCapture(const std::vector<std::string>& args, std::vector<InferredBus>* buses,
                           std::string* capturePath);

// Decode's --bus, which the report takes too.
const FlagSpec& busFlag();
// The option list of the --help of a command that decodes: the options of
// decode's table it takes.
std::string optionsHelp(DecodingCommand command);

// A capture read whole and decoded in one pass with every input and plug-in
// option decode takes (a file or '-', raw streams, --invert, --threads,
// --ldf FILE|auto): for a command that needs every record at once, the
// HTML report. Not movable: the records point into the host's memory.
struct WholeDecode {
  WholeDecode();
  ~WholeDecode();
  std::string capturePath;
  std::string busName;  // the bus's channel with --bus, else empty
  std::string ldfName;  // the LDF as given (an inferred one's file), or empty
  std::string progress = "auto";
  host::PluginLoader plugin;
  capture::Capture capture;
  PluginOptions options;  // what the pass set, an inferred or copied LDF's path included

  host::Host& host();
  const std::vector<host::LayerResult>& results() const;
  const host::LayerResult* layer(uint32_t number) const;
  bool passed() const;     // every layer returned a record count
  bool ldfFailed() const;  // the LDF given or inferred could not be loaded
  const std::string& error() const;
  // Empty unless the plug-in is the one built with this command.
  access::InstanceView instanceOf(uint32_t layer);
  // The raw line's short pulses, for the line-quality figures.
  noise::PulseQueue* linePulses();

  struct Held;
  std::unique_ptr<Held> held;
};

// Parses `args` with decode's options and `extraFlags` (into *parsed),
// reads and decodes: with `--bus` among `extraFlags`, one decode a bus, in
// the order given (`all` resolved), from one read of the capture; without
// --bus, one decode with an empty bus name. Goes on when every pass ran
// (see passed()), else the exit code after saying why; messages name
// `command` and print `usage`.
Step decodeWholeBuses(const std::vector<std::string>& args, const char* command, const char* usage,
                      const std::vector<FlagSpec>& extraFlags, ParsedArguments* parsed,
                      std::vector<std::unique_ptr<WholeDecode>>* out);

// `lindec stats`: the same decode, then the bus analysis (analysis/) of its
// records in place of them.
int runStats(const std::vector<std::string>& args);

}  // namespace lindec::cli
