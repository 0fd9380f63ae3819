// Layer 1 over a long synthetic capture, presented dense (every sample) and
// as transitions, against a floor loop that only fetches every sample
// through the same host. Figures are in ns per sample.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/busy_bus.h"
#include "host/host.h"
#include "host/sample_source.h"
#include "lindec/proto_host.h"
#include "lindec/records.h"

namespace {

constexpr int64_t kSamplePeriod = 1000;  // 1 MHz
constexpr int kFrames = 2000;            // about 12 s of traffic: > 10^7 samples at 1 MHz

struct Capture {
  std::vector<lindec::host::Transition> transitions = lindec::bench::busyBus(kFrames);
  lindec::host::TransitionSource edges{transitions};
  lindec::host::DenseSource dense =
      lindec::host::DenseSource::fromTransitions(transitions, kSamplePeriod);
};

const Capture& capture() {
  static const Capture instance;
  return instance;
}

void runLayer1(benchmark::State& state, const lindec::host::SampleSource& source) {
  lindec::host::Host host;
  // The tolerance the command line derives from a 1 us sample period, so the
  // dense and the transition run find the same headers.
  host.options().set("<jitterSyncFieldDiv>", "33");
  host.setSamples(&source);
  if (PROTO_Interface(host.proto(), 0) != 1) {
    state.SkipWithError("PROTO_Interface failed");
    return;
  }
  const auto& layer1 = host.decoders().at(0);
  std::vector<lindec::Layer1Record> records(static_cast<size_t>(source.fallingEdges() + 2));
  int32_t written = 0;
  for (auto _ : state) {
    written = layer1.decode(host.proto(), records.data(), static_cast<int32_t>(records.size()),
                            nullptr, source.count(), layer1.context);
    benchmark::DoNotOptimize(written);
  }
  state.counters["records"] = written;
  state.counters["samples"] = source.count();
  state.counters["ns_per_sample"] = benchmark::Counter(
      static_cast<double>(source.count()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}

void BM_Layer1Dense(benchmark::State& state) {
  runLayer1(state, capture().dense);
}
void BM_Layer1Transitions(benchmark::State& state) {
  runLayer1(state, capture().edges);
}

// The floor: what fetching every dense sample through the host costs alone.
void BM_GetSampleFloor(benchmark::State& state) {
  lindec::host::Host host;
  const auto& source = capture().dense;
  host.setSamples(&source);
  lindec::ProtoHost* proto = host.proto();
  const int32_t count = source.count();
  for (auto _ : state) {
    uint32_t levels = 0;
    for (int32_t i = 0; i < count; ++i) {
      int64_t time;
      uint32_t level;
      proto->getSample(proto, i, &time, &level);
      levels += level;
    }
    benchmark::DoNotOptimize(levels);
  }
  state.counters["ns_per_sample"] = benchmark::Counter(
      static_cast<double>(count),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}

BENCHMARK(BM_GetSampleFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer1Dense)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer1Transitions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
