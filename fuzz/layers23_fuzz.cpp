// Layers 2 and 3 from arbitrary record arrays over a small fixed cluster,
// then every display and label. The first input byte chooses the way in:
// bit 0 clear hands layer-1 records (any kinds, flags and values) to
// layer 2 and its output on to layer 3; bit 0 set hands layer-2 records
// (any flags, diagnostic classes, generations, text ids and data counts,
// with host arrays for the long ones) straight to layer 3. Bit 1 hides
// frames without encodings. Bit 3 first gives each layer a quarter of the
// room it may need and, when it answers -1, runs it again with the full
// room, as a host that doubles would. Bits 4 to 7, when not all clear,
// fail that allocation of the layers' own (counted after the LDF load).
// Bit 2 picks the bundled body cluster, whose
// nodes the seeds rendered from fuzz/seeds configure, over the small one
// below.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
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
                      int32_t /*count*/, void* context) {
  // The real layer 1 still runs first, for its LDF load.
  gLayer1(host, output, capacity, input, 0, context);
  if (capacity < static_cast<int32_t>(gRecords.size())) return -1;
  if (!gRecords.empty()) {
    std::memcpy(output, gRecords.data(), gRecords.size() * sizeof(lindec::Layer1Record));
  }
  return static_cast<int32_t>(gRecords.size());
}

// Bytes of the input, read from the front; zeros once it runs out.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return position_ >= size_; }
  uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
  uint16_t word() {
    uint16_t low = byte();
    return static_cast<uint16_t>(low | (byte() << 8));
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

std::vector<lindec::Layer1Record> layer1Records(ByteReader* in) {
  std::vector<lindec::Layer1Record> records;
  int64_t time = 0;
  while (!in->empty()) {
    lindec::Layer1Record record{};
    uint8_t kind = in->byte(), flags = in->byte();
    record.kind = kind & 0x80 ? kind : kind % 4u;
    record.flags = flags & 0x80 ? flags : flags % 4u;
    record.value = in->byte();
    record.startTime = time;
    time += 1 + in->byte() * 1000;
    record.endTime = time;
    records.push_back(record);
  }
  return records;
}

// Long data live in `arrays`, which must outlive the records.
std::vector<lindec::Layer2Record> layer2Records(ByteReader* in,
                                                std::vector<std::vector<uint8_t>>* arrays) {
  std::vector<lindec::Layer2Record> records;
  int64_t time = 0;
  while (!in->empty()) {
    lindec::Layer2Record record{};
    record.startTime = time;
    time += in->word();
    record.endTime = time;
    uint8_t generation = in->byte();
    record.configGeneration = generation == 0xFF ? 0xFFFFFFFFu : generation;
    record.flags = in->byte();
    record.diagClass = in->byte();
    uint8_t text = in->byte();
    record.text = text == 0xFF ? 0xFFFFFFFFu : text;
    record.id = in->byte();
    uint16_t count = in->word();
    // Mostly short; long runs and counts near the limit now and then.
    switch (count >> 12) {
      case 0xF:
        record.dataCount = static_cast<uint16_t>(9 + (count & 0xFF));
        break;
      case 0xE:
        // Only as the first record: a count near the limit takes its bytes
        // through every display, and more such records only slow the
        // fuzzer down.
        if (records.empty()) {
          record.dataCount = static_cast<uint16_t>(0xFFFF - (count & 0xFF));
          break;
        }
        [[fallthrough]];
      default:
        record.dataCount = count % 32u;
    }
    uint8_t bytes[8];
    for (auto& b : bytes)
      b = in->byte();
    record.checksum = in->byte();
    if (record.dataCount > 8) {
      auto& array = arrays->emplace_back(record.dataCount);
      for (size_t i = 0; i < array.size(); ++i)
        array[i] = bytes[i % 8] ^ static_cast<uint8_t>(i >> 3);
      record.data.array = array.data();
    } else {
      std::memcpy(record.data.bytes, bytes, sizeof bytes);
    }
    records.push_back(record);
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string smallCluster = lindec::fuzz::scratchFile(
      "cluster.ldf", reinterpret_cast<const uint8_t*>(kCluster), sizeof kCluster - 1);
  ByteReader in(data, size);
  const uint8_t mode = in.byte();
  std::vector<std::vector<uint8_t>> arrays;
  std::vector<lindec::Layer2Record> direct;
  gRecords.clear();
  if (mode & 1) {
    direct = layer2Records(&in, &arrays);
  } else {
    gRecords = layer1Records(&in);
  }

  lindec::host::Host host;
  host.options().set("<ldf>", mode & 4 ? LINDEC_BODY_CLUSTER_LDF : smallCluster);
  if (mode & 2) host.options().set("SHOWnoenc,HIDEnoenc", "HIDEnoenc");
  lindec::host::TransitionSource none;
  host.setSamples(&none);
  if (PROTO_Interface(host.proto(), 0) != 1) return 0;
  auto decoders = host.decoders();
  if (decoders.size() < 3) return 0;
  gLayer1 = decoders[0].decode;

  // Run the layers by hand with layer 1 replaced.
  const size_t n = gRecords.size() + direct.size();
  std::vector<lindec::Layer1Record> l1(n + 1);
  std::vector<lindec::Layer2Record> l2(n + 2);
  std::vector<lindec::Layer3Record> l3(2 * n + 4);
  int32_t n1 = replayRecords(host.proto(), l1.data(), static_cast<int32_t>(n) + 1, nullptr, 0,
                             decoders[0].context);
  if (n1 < 0) return 0;
  if (mode >> 4) host.arena().failAllocation(host.arena().allocations() + (mode >> 4));
  auto runLayer = [&](const lindec::host::DecoderEntry& layer, void* out, int32_t room,
                      const void* input, int32_t count) {
    if (mode & 8) {
      int32_t tight = layer.decode(host.proto(), out, room / 4, input, count, layer.context);
      if (tight != -1) return tight;
    }
    return layer.decode(host.proto(), out, room, input, count, layer.context);
  };
  int32_t n2 = 0;
  if (mode & 1) {
    std::copy(direct.begin(), direct.end(), l2.begin());
    n2 = static_cast<int32_t>(direct.size());
  } else {
    n2 = runLayer(decoders[1], l2.data(), n1 + 1, l1.data(), n1);
    if (n2 < 0) return 0;
  }
  int32_t n3 = runLayer(decoders[2], l3.data(), 2 * n2 + 2, l2.data(), n2);
  for (int32_t i = 0; i < n2; ++i)
    host.display(2, &l2[static_cast<size_t>(i)]);
  for (int32_t i = 0; i < n3; ++i) {
    host.display(3, &l3[static_cast<size_t>(i)]);
    host.label(3, &l3[static_cast<size_t>(i)]);
  }
  return 0;
}
