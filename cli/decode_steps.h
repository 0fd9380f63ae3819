// The steps the commands that decode share: reading the capture the
// request names, one pass over it, inferring its cluster, the output file,
// and the notes and warnings on stderr.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "cli/decode_request.h"
#include "cli/decode_setup.h"
#include "cli/line_noise.h"
#include "cli/output_file.h"
#include "cli/terminal.h"
#include "host/decode_pass.h"
#include "host/host.h"
#include "host/plugin_loader.h"
#include "infer/cluster_inference.h"

namespace lindec::cli {

// The plug-in instance for one pass over the capture, and the pass's
// records, which point into each other and into the host's memory.
struct Pass {
  std::unique_ptr<host::Host> host = std::make_unique<host::Host>();
  PassResult result;
};

// The inferred LDF in a temporary file, removed when this goes.
class TemporaryLdf {
 public:
  TemporaryLdf() = default;
  TemporaryLdf(const TemporaryLdf&) = delete;
  TemporaryLdf& operator=(const TemporaryLdf&) = delete;
  ~TemporaryLdf();
  // Writes `text` to a new file in the temporary folder, named after
  // `stem`. False with *error.
  bool write(const std::string& text, std::string* error, const char* stem = "lindec-inferred");
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Level changes in `transitions`.
size_t edgeCount(const std::vector<host::Transition>& transitions);

// Whether layer 1 found a sync field.
bool hasSyncField(const std::vector<host::LayerResult>& results);

// A channel that shows no LIN traffic was most likely the wrong one: says
// so, with the channels whose lines do change.
void warnOfQuietChannel(const DecodeRequest& request, const capture::CaptureInfo& capture,
                        size_t edges);

// Sets the options up and runs every layer once. Returns -1 when the pass
// ran (pass->passed says whether every layer did), else the exit code
// after saying why.
int runPass(const DecodeRequest& request, host::PluginLoader& plugin,
            const capture::Capture& capture, const PluginOptions& options, Progress& progress,
            std::set<std::string>* fromResolution, Pass* pass);

// The read options the request gives.
capture::ReadOptions readOptionsOf(const DecodeRequest& request, Progress& progress);

// The notes a capture's facts give, once read.
void noteCapture(const DecodeRequest& request, const capture::CaptureInfo& capture);

// Reads the capture the request names, with progress, --invert and
// --glitch-filter (through `noise` when given, which then also keeps the
// raw line's pulses).
int readInput(const DecodeRequest& request, Progress& progress, capture::Capture* capture,
              LineNoise* noise = nullptr);

// The options without any LDF: what a pass for inferring the cluster uses.
PluginOptions optionsWithoutLdf(const DecodeRequest& request);

// Says on stderr how many identifiers `cluster` holds and which of them no
// node ever answered: their length and checksum model are not known, and
// their headers decode as having no response. `bus` is empty for one bus;
// `aboutInfer` adds where to get the LDF as a file.
void noteInferredCluster(const infer::InferredCluster& cluster, const std::string& bus,
                         bool aboutInfer);

// A layer-1 pass over the capture, and the cluster its records show.
int inferFromCapture(const DecodeRequest& request, host::PluginLoader& plugin,
                     const capture::Capture& capture, Progress& progress,
                     infer::InferredCluster* cluster);

// Whether a line holds one of `words`.
bool hasLineWith(const std::vector<std::string>& lines, std::initializer_list<const char*> words);

// Where the output goes: the -o file, under its temporary name, or stdout
// with a large buffer. Null with *error when the file cannot be created.
std::FILE* openOutput(const DecodeRequest& request, OutputFile* output, std::string* error);

// The note on stderr that the jitter option was filled from the capture's
// resolution (JSON Lines carries it in its option records).
void noteFilledJitter(const DecodeRequest& request, const std::set<std::string>& fromResolution,
                      const host::Host& host, const capture::CaptureInfo& capture);

// An option's value as the decoder holds it, as a number; `fallback` when
// it is not one.
int64_t numericOption(const host::Host& host, const char* descriptor, int64_t fallback);

// --end-time ends a list of changes only: the usage exit code after saying
// so for another capture, else -1.
int checkEndTime(const DecodeRequest& request, const capture::CaptureInfo& capture);

}  // namespace lindec::cli
