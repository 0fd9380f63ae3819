// Writing a decode pass's records: text for people, JSON Lines for tools.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cli/record_filter.h"
#include "decoder_access/instance_view.h"
#include "host/decode_pass.h"
#include "host/host.h"

namespace lindec::cli {

// One option value as the plug-in holds it after registration.
struct OptionReport {
  std::string descriptor;
  std::string valueJson;  // already JSON: a number or a string literal
  std::string source;     // "default", "user" or "sample resolution"
};

struct OutputChoice {
  std::set<uint32_t> layers;  // whose records to print
  bool colour = false;        // text: render styles as terminal colours
  // The decoder instance of layer 3 when the loaded plug-in is the one built
  // with this command, so that the names of an item's frame and node and
  // the texts of layer 2 can be read; empty otherwise.
  access::InstanceView instance;
  // Threads that format the records; the output is the same whatever the
  // number. The plug-in's display functions are still called one at a time.
  unsigned threads = 1;
  // Asked between runs of records; true stops the writing (Ctrl-C).
  std::function<bool()> stop;
  // Text: the records to print (idle markers never are); null prints all.
  const KeptRecords* kept = nullptr;
  // JSON Lines: a "timing" object (JSON text) for layer-2 record i, when
  // given and not empty.
  const std::vector<std::string>* layer2Timing = nullptr;
  // Added to every record index shown, by layer: where a window's records
  // stand in the whole decode.
  std::array<int64_t, 4> indexBase{};
  // When set, the text goes to the end of this string and not to `out`.
  std::string* sink = nullptr;
};

// The option values of every registered option, in registration order.
std::vector<OptionReport> reportOptions(const host::Options& options,
                                        const std::set<std::string>& fromSampleResolution,
                                        const std::string& channel);

// "1.234567890": nanoseconds as seconds, exactly.
std::string formatSeconds(int64_t ns);

// One line per record, all chosen layers merged in time order; where
// records start together the higher layer comes first (a frame before its
// fields).
void writeText(std::FILE* out, host::Host& host, const std::vector<host::LayerResult>& results,
               const OutputChoice& choice);

// The JSON Lines stream: options, log lines, the records of the chosen
// layers in time order (as writeText merges them, idle markers included),
// then each layer's result line.
void writeJsonLines(std::FILE* out, host::Host& host, const std::vector<OptionReport>& options,
                    const std::vector<host::LayerResult>& results, const OutputChoice& choice);

// The same stream in its three parts, for a decode written window by window.
void writeJsonPreamble(std::FILE* out, const host::Host& host,
                       const std::vector<OptionReport>& options);
void writeJsonRecords(std::FILE* out, host::Host& host,
                      const std::vector<host::LayerResult>& results, const OutputChoice& choice);
// {"type":"layer","layer":N,"result":R} for each (layer, result), in order.
void writeJsonLayerLines(std::FILE* out, const std::vector<std::pair<uint32_t, int64_t>>& layers);

// Where record `index` of `result` starts: every layer's records begin with
// their start time.
int64_t recordStart(const host::LayerResult& result, int32_t index);

}  // namespace lindec::cli
