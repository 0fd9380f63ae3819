// Layers 2 and 3 from arbitrary layer-1 records (any kinds, flags and
// values) over a small fixed cluster, then every display and label.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "host/decode_pass.h"
#include "host/sample_source.h"
#include "lindec/records.h"

namespace {

const char kCluster[] =
    "LIN_description_file;\nLIN_protocol_version = \"2.1\";\nLIN_language_version = \"2.1\";\n"
    "LIN_speed = 19.2 kbps;\n"
    "Nodes { Master: M, 5 ms, 0.1 ms; Slaves: A, B; }\n"
    "Signals { S1: 4, 0, A, M; S2: 12, 0, A, M; S3: 24, {0, 0, 0}, B, M; S4: 8, 0, M, A, B; }\n"
    "Diagnostic_signals { Q0: 8, 0; Q1: 8, 0; }\n"
    "Frames { FA: 0x10, A, 2 { S1, 0; S2, 4; } FB: 0x11, B, 4 { S3, 0; } FM: 0x12, M, 1 { S4, 0; } "
    "}\n"
    "Event_triggered_frames { E: T, 0x3A, FA, FB; }\n"
    "Diagnostic_frames { MasterReq: 0x3C { Q0, 0; } SlaveResp: 0x3D { Q1, 0; } }\n"
    "Node_attributes { A { LIN_protocol = \"2.1\"; configured_NAD = 0x10; product_id = 1, 2, 3;\n"
    "  configurable_frames { FA; FB; } } B { LIN_protocol = \"2.1\"; configured_NAD = 0x11; } }\n"
    "Signal_encoding_types { L { logical_value, 0, \"off\"; physical_value, 1, 200, 0.5, -1, "
    "\"V\"; }\n"
    "  D { bcd_value; } X { ascii_value; } }\n"
    "Signal_representation { L: S1, S2; D: S4; X: S3; }\n";

// The first layer is replaced by one that hands over the fuzzer's records.
std::vector<lindec::Layer1Record> gRecords;
lindec::DecodeFn gLayer1 = nullptr;

int32_t replayRecords(lindec::ProtoHost* host, void* output, int32_t capacity, const void* input,
                      int32_t count, void* context) {
  // The real layer 1 still runs first, for its LDF load.
  gLayer1(host, output, capacity, input, 0, context);
  if (capacity < static_cast<int32_t>(gRecords.size())) return -1;
  if (!gRecords.empty()) {
    std::memcpy(output, gRecords.data(), gRecords.size() * sizeof(lindec::Layer1Record));
  }
  (void)count;
  return static_cast<int32_t>(gRecords.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string ldf = lindec::fuzz::scratchFile(
      "cluster.ldf", reinterpret_cast<const uint8_t*>(kCluster), sizeof kCluster - 1);
  // Each record: kind, flags, value from three bytes; times advance by a fourth.
  gRecords.clear();
  int64_t time = 0;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    lindec::Layer1Record record{};
    record.kind = data[i] % 4;
    record.flags = data[i + 1] % 4 == 0 ? data[i + 1] : 0;
    record.value = data[i + 2];
    record.startTime = time;
    time += 1 + data[i + 3] * 1000;
    record.endTime = time;
    gRecords.push_back(record);
  }
  lindec::host::Host host;
  host.options().set("<ldf>", ldf);
  lindec::host::TransitionSource none;
  host.setSamples(&none);
  if (PROTO_Interface(host.proto(), 0) != 1) return 0;
  auto decoders = host.decoders();
  gLayer1 = decoders.at(0).decode;
  // Run the layers by hand with layer 1 replaced.
  std::vector<lindec::host::LayerResult> results;
  std::vector<uint64_t> l1(gRecords.size() * 4 + 8), l2(gRecords.size() * 6 + 8),
      l3(gRecords.size() * 12 + 24);
  int32_t n1 = replayRecords(host.proto(), l1.data(), static_cast<int32_t>(gRecords.size()) + 1,
                             nullptr, 0, decoders[0].context);
  if (n1 < 0 || decoders.size() < 3) return 0;
  int32_t n2 =
      decoders[1].decode(host.proto(), l2.data(), n1 + 1, l1.data(), n1, decoders[1].context);
  if (n2 < 0) return 0;
  int32_t n3 =
      decoders[2].decode(host.proto(), l3.data(), 2 * n2 + 2, l2.data(), n2, decoders[2].context);
  auto* frames = reinterpret_cast<const lindec::Layer2Record*>(l2.data());
  for (int32_t i = 0; i < n2; ++i)
    host.display(2, &frames[i]);
  auto* items = reinterpret_cast<const lindec::Layer3Record*>(l3.data());
  for (int32_t i = 0; i < n3; ++i) {
    host.display(3, &items[i]);
    host.label(3, &items[i]);
  }
  return 0;
}
