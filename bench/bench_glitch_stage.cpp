// The glitch stage over a long noisy line: the filter alone, and the whole
// stage (look-ahead, filter, the raw line's short pulses), against a plain
// copy of the transitions as the floor. Figures are in ns per transition.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "bench/busy_bus.h"
#include "noise/glitch_filter.h"
#include "noise/glitch_stage.h"

namespace {

constexpr int kFrames = 20000;
constexpr size_t kBlock = size_t{1} << 16;  // as the command feeds its windows

// A busy bus with an 8 us recessive spike in the middle of every response's
// first start bit and a 2 us dominant one in every inter-frame space.
std::vector<lindec::host::Transition> noisyBus() {
  using lindec::bench::kBitTime19200;
  return lindec::bench::busyBus(kFrames, [](lindec::synth::WaveformBuilder& wave, int64_t start) {
    wave.glitch(start + static_cast<int64_t>(34.5 * kBitTime19200), 8000);
    wave.glitch(wave.now() + static_cast<int64_t>(2 * kBitTime19200), 2000);
  });
}

const std::vector<lindec::host::Transition>& line() {
  static const std::vector<lindec::host::Transition> instance = noisyBus();
  return instance;
}

template <class Pass>
void inBlocks(benchmark::State& state, Pass& pass) {
  const auto& in = line();
  std::vector<lindec::host::Transition> out;
  out.reserve(kBlock * 2);
  for (auto _ : state) {
    auto stage = pass.make();
    for (size_t at = 0; at < in.size(); at += kBlock) {
      out.clear();
      pass.feed(stage, std::span(in).subspan(at, std::min(kBlock, in.size() - at)), &out);
      benchmark::DoNotOptimize(out.data());
    }
    out.clear();
    pass.finish(stage, &out);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
  state.counters["ns/transition"] = benchmark::Counter(
      static_cast<double>(in.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Copy {
  int make() { return 0; }
  void feed(int, std::span<const lindec::host::Transition> block,
            std::vector<lindec::host::Transition>* out) {
    out->insert(out->end(), block.begin(), block.end());
  }
  void finish(int, std::vector<lindec::host::Transition>*) {}
};

struct Filter {
  lindec::noise::GlitchFilter make() { return lindec::noise::GlitchFilter(13000); }
  void feed(lindec::noise::GlitchFilter& f, std::span<const lindec::host::Transition> block,
            std::vector<lindec::host::Transition>* out) {
    f.feed(block, out);
  }
  void finish(lindec::noise::GlitchFilter& f, std::vector<lindec::host::Transition>* out) {
    f.finish(out);
  }
};

struct Stage {
  lindec::noise::PulseQueue pulses;
  std::unique_ptr<lindec::noise::GlitchStage> make() {
    lindec::noise::GlitchRequest request;
    request.kind = lindec::noise::GlitchRequest::Kind::Auto;
    return std::make_unique<lindec::noise::GlitchStage>(request, &pulses);
  }
  void feed(std::unique_ptr<lindec::noise::GlitchStage>& s,
            std::span<const lindec::host::Transition> block,
            std::vector<lindec::host::Transition>* out) {
    s->feed(block, out);
    std::vector<lindec::noise::ShortPulse> drained;
    pulses.takeBefore(INT64_MAX, &drained);  // as the analysis takes them
  }
  void finish(std::unique_ptr<lindec::noise::GlitchStage>& s,
              std::vector<lindec::host::Transition>* out) {
    s->finish(out);
  }
};

void BM_CopyFloor(benchmark::State& state) {
  Copy copy;
  inBlocks(state, copy);
}
void BM_GlitchFilter(benchmark::State& state) {
  Filter filter;
  inBlocks(state, filter);
}
void BM_GlitchStageAuto(benchmark::State& state) {
  Stage stage;
  inBlocks(state, stage);
}

BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlitchFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlitchStageAuto)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
