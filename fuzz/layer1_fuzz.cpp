// Layer 1 from arbitrary transition sequences: times may repeat or run
// backwards, levels may be any value.
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/host.h"
#include "host/sample_source.h"
#include "lindec/proto_host.h"
#include "lindec/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each sample is a 16-bit time step (signed) and a level byte.
  std::vector<lindec::host::Transition> samples;
  int64_t time = 0;
  for (size_t i = 0; i + 3 <= size; i += 3) {
    int16_t step;
    std::memcpy(&step, data + i, sizeof step);
    time += step * 97;
    samples.push_back({time, static_cast<uint8_t>(data[i + 2] & 1)});
  }
  lindec::host::TransitionSource source(samples);
  lindec::host::Host host;
  host.setSamples(&source);
  if (PROTO_Interface(host.proto(), 0) != 1) return 0;
  const auto& layer1 = host.decoders().at(0);
  for (int32_t capacity : {2, static_cast<int32_t>(samples.size()) + 2}) {
    std::vector<lindec::Layer1Record> records(static_cast<size_t>(capacity));
    int32_t written = layer1.decode(host.proto(), records.data(), capacity, nullptr, source.count(),
                                    layer1.context);
    for (int32_t i = 0; i < written; ++i)
      host.display(1, &records[static_cast<size_t>(i)]);
  }
  return 0;
}
