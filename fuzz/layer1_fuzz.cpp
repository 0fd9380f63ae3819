// Layer 1 from arbitrary transition sequences with arbitrary options:
// times may repeat, run backwards or reach the ends of the 64-bit range.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/layer1_input.h"
#include "host/host.h"
#include "host/sample_source.h"
#include "lindec/proto_host.h"
#include "lindec/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lindec::fuzz::Layer1Input input = lindec::fuzz::parseLayer1Input(data, size);
  lindec::host::TransitionSource source(input.transitions);
  lindec::host::Host host;
  host.options().set("<maxSpikeTime>", std::to_string(input.maxSpikeTime));
  host.options().set("<jitterSyncFieldDiv>", std::to_string(input.jitterSyncFieldDiv));
  host.setSamples(&source);
  if (PROTO_Interface(host.proto(), 0) != 1) return 0;
  const auto& layer1 = host.decoders().at(0);
  // A host sizes the output from the falling edges; a tight one must fail
  // with -1 and still leave only whole records behind.
  const auto room = static_cast<int32_t>(source.fallingEdges() + 2);
  for (int32_t capacity : {room / 2, room}) {
    std::vector<lindec::Layer1Record> records(static_cast<size_t>(capacity) + 1);
    int32_t written = layer1.decode(host.proto(), records.data(), capacity, nullptr, source.count(),
                                    layer1.context);
    if (written > capacity) __builtin_trap();
    for (int32_t i = 0; i < written; ++i) {
      const auto& r = records[static_cast<size_t>(i)];
      if (r.endTime < r.startTime || (i > 0 && r.startTime < records[i - 1].startTime)) {
        __builtin_trap();
      }
      host.display(1, &r);
    }
  }
  return 0;
}
