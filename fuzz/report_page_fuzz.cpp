// The report's packing from a hostile decode: the layer-1 target's input
// decoded over the bundled body cluster, the records' flags, identifiers,
// generations and text ids then overwritten from the input's bytes, and
// every text the page shows (title, file names, layer-2 texts) taken from
// the input as the command takes them (bytes that are not UTF-8 become
// characters). The page must be written, and no text may close one of its
// script elements or open a comment: the page holds as many of those as it
// does for an empty decode.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/bus_analysis.h"
#include "analysis/ldf_view.h"
#include "cli/database_json.h"
#include "cli/json.h"
#include "decoder_access/ldf_load.h"
#include "fuzz/layer1_input.h"
#include "host/decode_pass.h"
#include "host/host.h"
#include "host/sample_source.h"
#include "lindec/proto_host.h"
#include "lindec/records.h"
#include "report/html_report.h"

namespace {

template <typename Record>
std::vector<Record> recordsOf(const std::vector<lindec::host::LayerResult>& results,
                              uint32_t layer) {
  std::vector<Record> records;
  for (const auto& result : results) {
    if (result.layer != layer) continue;
    for (int32_t i = 0; i < result.count(); ++i)
      records.push_back(*static_cast<const Record*>(result.record(i)));
  }
  return records;
}

const nlohmann::json& bodyClusterJson() {
  static const nlohmann::json json = [] {
    lindec::host::Host host;
    const lindec::access::LdfLoad load =
        lindec::access::loadLdfFile(host, LINDEC_BODY_CLUSTER_LDF, "");
    if (load.database() == nullptr) __builtin_trap();
    return nlohmann::json::parse(
        lindec::cli::databaseJson(*load.database(), load.status, host.log()), nullptr, false);
  }();
  return json;
}

size_t count(const std::string& text, std::string_view what) {
  size_t found = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++found;
  return found;
}

// The page written from `input`; traps when it cannot be.
std::string page(const lindec::report::ReportInput& input) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  if (out == nullptr) __builtin_trap();
  lindec::report::ReportFigures figures;
  std::string error;
  const bool written = lindec::report::writeReport(input, out, &figures, &error);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  if (!written) {
    std::fprintf(stderr, "the page was not written: %s\n", error.c_str());
    __builtin_trap();
  }
  return text;
}

// A text of up to 64 bytes from the input, from `at` on.
std::string textAt(const uint8_t* data, size_t size, size_t at) {
  if (size == 0) return "";
  at %= size;
  const size_t length = std::min<size_t>(size - at, data[at] % 65);
  return lindec::cli::faithfulUtf8(
      std::string_view(reinterpret_cast<const char*>(data) + at, length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<lindec::host::Transition> kNoTransitions;
  static const std::string kEmptyPage = [] {
    lindec::report::ReportInput empty;
    empty.transitions = &kNoTransitions;
    return page(empty);
  }();
  static const size_t kScripts = count(kEmptyPage, "</script");
  static const size_t kComments = count(kEmptyPage, "<!--");

  const lindec::fuzz::Layer1Input input = lindec::fuzz::readerLikeInput(data, size);
  lindec::host::TransitionSource source(input.transitions);
  lindec::host::Host host;
  host.options().set("<maxSpikeTime>", std::to_string(input.maxSpikeTime));
  host.options().set("<jitterSyncFieldDiv>", std::to_string(input.jitterSyncFieldDiv));
  host.options().set("<ldf>", LINDEC_BODY_CLUSTER_LDF);
  host.setSamples(&source);
  if (PROTO_Interface(host.proto(), 0) != 1) return 0;
  std::vector<lindec::host::LayerResult> results;
  std::string error;
  lindec::host::runDecodePass(host, &results, &error);

  const auto layer1 = recordsOf<lindec::Layer1Record>(results, 1);
  auto layer2 = recordsOf<lindec::Layer2Record>(results, 2);
  auto layer3 = recordsOf<lindec::Layer3Record>(results, 3);
  // Layer-3 items point into layer 2's records: moved to the copies.
  const lindec::Layer2Record* original = nullptr;
  for (const auto& result : results) {
    if (result.layer == 2 && result.count() > 0)
      original = static_cast<const lindec::Layer2Record*>(result.record(0));
  }
  for (auto& item : layer3) {
    if (item.records != nullptr && original != nullptr)
      item.records = layer2.data() + (item.records - original);
  }
  for (size_t i = 0; i < layer2.size() && size > 0; ++i) {
    const uint8_t* word = data + (i * 4) % size;
    auto& record = layer2[i];
    record.flags ^= word[0];
    record.id ^= static_cast<uint8_t>(word[0] >> 2);
    record.configGeneration += word[0] & 3;
    record.text = (word[0] & 0x80) ? static_cast<uint32_t>(i % 7) : record.text;
  }

  lindec::analysis::AnalysisInput analysisInput;
  analysisInput.transitions = input.transitions;
  analysisInput.layer1 = layer1;
  analysisInput.layer2 = std::span<const lindec::Layer2Record>(layer2);
  analysisInput.samplePeriodNs = 1;
  const lindec::analysis::BusAnalysis analysis = lindec::analysis::analyseBus(analysisInput);

  lindec::report::ReportInput report;
  report.title = textAt(data, size, 0);
  report.captureName = textAt(data, size, 7);
  report.ldfName = textAt(data, size, 13);
  report.samplePeriodNs = 1 + (size > 2 ? data[2] : 0);
  report.transitions = &input.transitions;
  report.layer1 = {layer1.data(), layer1.size()};
  report.layer2 = {layer2.data(), layer2.size()};
  report.layer3 = {layer3.data(), layer3.size()};
  report.layer2Text = [&](uint32_t id) -> std::optional<std::string> {
    if (id == 0) return std::nullopt;
    return textAt(data, size, id * 11);
  };
  report.layer3Label = [&](const lindec::Layer3Record& item) {
    return lindec::cli::faithfulUtf8(host.label(3, &item));
  };
  report.ldf = bodyClusterJson();
  report.analysis = &analysis;
  const std::string text = page(report);
  if (count(text, "</script") != kScripts || count(text, "<!--") != kComments) {
    std::fprintf(stderr, "a text broke out of the page's data\n");
    __builtin_trap();
  }
  return 0;
}
