// What `ldf --infer` and `stats` do with a hostile line: the inference from
// layer 1, the LDF written from it, a full decode with that LDF (or with
// the bundled body cluster, when the second byte's high bit is set), and the
// bus analysis of the decode as text and JSON. The input is the layer-1
// target's: three option bytes, then transitions.
//
// An LDF the inference writes must load without an error; anything else
// is a fault of the writer, and stops the run with the file shown.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/analysis_json.h"
#include "analysis/analysis_text.h"
#include "analysis/bus_analysis.h"
#include "analysis/ldf_view.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/layer1_input.h"
#include "host/decode_pass.h"
#include "host/host.h"
#include "host/sample_source.h"
#include "infer/cluster_inference.h"
#include "infer/ldf_writer.h"
#include "lindec/proto_host.h"
#include "lindec/records.h"

namespace {

template <typename Record>
std::span<const Record> recordsOf(const std::vector<lindec::host::LayerResult>& results,
                                  uint32_t layer) {
  for (const auto& result : results) {
    if (result.layer == layer && result.count() > 0)
      return {static_cast<const Record*>(result.record(0)), static_cast<size_t>(result.count())};
  }
  return {};
}

bool loggedError(const std::vector<std::string>& log) {
  for (const std::string& line : log) {
    for (size_t i = 0; i + 5 <= line.size(); ++i) {
      if (strncasecmp(line.c_str() + i, "error", 5) == 0) return true;
    }
  }
  return false;
}

// Every layer of the plug-in over `transitions`, with `ldf` loaded when
// not empty. False when the instance could not start.
bool decode(const lindec::fuzz::Layer1Input& input, const std::string& ldf,
            lindec::host::TransitionSource* source, lindec::host::Host* host,
            std::vector<lindec::host::LayerResult>* results, uint32_t highestLayer) {
  host->options().set("<maxSpikeTime>", std::to_string(input.maxSpikeTime));
  host->options().set("<jitterSyncFieldDiv>", std::to_string(input.jitterSyncFieldDiv));
  if (!ldf.empty()) host->options().set("<ldf>", ldf);
  host->setSamples(source);
  if (PROTO_Interface(host->proto(), 0) != 1) return false;
  std::string error;
  lindec::host::runDecodePass(*host, results, &error, highestLayer);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const lindec::fuzz::Layer1Input input = lindec::fuzz::readerLikeInput(data, size);
  lindec::host::TransitionSource source(input.transitions);

  // Layer 1 alone is what the inference reads.
  lindec::host::Host firstHost;
  std::vector<lindec::host::LayerResult> firstResults;
  if (!decode(input, "", &source, &firstHost, &firstResults, 1)) return 0;
  const auto layer1 = recordsOf<lindec::Layer1Record>(firstResults, 1);
  const lindec::infer::InferredCluster cluster =
      lindec::infer::inferCluster(layer1, input.transitions);
  const std::string text = lindec::infer::writeLdf(cluster, "fuzz");

  const bool bundled = size > 1 && (data[1] & 0x80) != 0;
  const std::string inferred = lindec::fuzz::scratchFile(
      "inferred.ldf", reinterpret_cast<const uint8_t*>(text.data()), text.size());
  const std::string ldf = bundled ? LINDEC_BODY_CLUSTER_LDF : inferred;

  lindec::host::TransitionSource again(input.transitions);
  lindec::host::Host host;
  std::vector<lindec::host::LayerResult> results;
  if (!decode(input, ldf, &again, &host, &results, UINT32_MAX)) return 0;
  if (!bundled && loggedError(host.log())) {
    std::fprintf(stderr, "the inferred LDF does not load cleanly:\n%s\n", text.c_str());
    for (const std::string& line : host.log())
      std::fprintf(stderr, "%s\n", line.c_str());
    __builtin_trap();
  }
  std::string error;
  std::optional<lindec::analysis::LdfView> view = lindec::analysis::LdfView::load(ldf, "", &error);
  if (!view) {
    std::fprintf(stderr, "%s does not load: %s\n%s\n", ldf.c_str(), error.c_str(),
                 bundled ? "" : text.c_str());
    __builtin_trap();
  }

  lindec::analysis::AnalysisInput analysisInput;
  analysisInput.transitions = input.transitions;
  analysisInput.layer1 = recordsOf<lindec::Layer1Record>(results, 1);
  bool layer2Ran = false;
  for (const auto& result : results)
    layer2Ran = layer2Ran || result.layer == 2;
  if (layer2Ran) analysisInput.layer2 = recordsOf<lindec::Layer2Record>(results, 2);
  analysisInput.samplePeriodNs = 1;
  analysisInput.ldf = &*view;
  const lindec::analysis::BusAnalysis analysis = lindec::analysis::analyseBus(analysisInput);
  const std::string analysisText = lindec::analysis::analysisText(analysis);
  const std::string json = lindec::analysis::analysisJson(analysis).dump();
  if (analysisText.empty() || json.empty()) __builtin_trap();
  return 0;
}
