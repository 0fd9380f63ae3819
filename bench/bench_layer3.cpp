// Layers 2 and 3 over the layer-1 records of a long synthetic capture of
// the bundled body cluster (ordinary, event-triggered and diagnostic
// frames), and the layer-3 display of every item. Figures are in ns per
// frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/decode_pass.h"
#include "host/host.h"
#include "host/sample_source.h"
#include "lindec/proto_host.h"
#include "lindec/records.h"
#include "synth/lin_math.h"
#include "synth/waveform_builder.h"

namespace {

using lindec::synth::ChecksumModel;

// One bit lasts about 52083.3 ns, kept as a double so the fraction is not lost over a long
// capture.
constexpr double kBitTime19200 = 1e9 / 19200;
constexpr int kRounds = 2500;  // eight frames a round: 20000 frames

// The checksum model travels with each frame because the diagnostic frames 0x3C and 0x3D take the
// classic checksum and the others in a round take the enhanced one.
struct Sent {
  uint8_t id;
  std::vector<uint8_t> data;
  ChecksumModel model;
};

// One round of the cluster's traffic, with values that move from round to round.
std::vector<Sent> round(int i) {
  // The cast keeps the low eight bits, so values wrap: round 100 with k = 2 gives 700 + 26 = 726,
  // stored as 214.
  const auto b = [i](int k) { return static_cast<uint8_t>(i * 7 + k * 13); };
  // The event-triggered frame 0x3A carries in its first data byte the protected identifier of the
  // frame that answers, 0xE2 for 0x22. Adding or dropping an entry changes the total given at
  // kRounds.
  return {
      {0x10, {static_cast<uint8_t>(i % 3), 0x50, b(1), b(2)}, ChecksumModel::Enhanced},
      {0x20, {static_cast<uint8_t>(i % 4), b(3), b(4)}, ChecksumModel::Enhanced},
      {0x21, {static_cast<uint8_t>(i % 4), b(5)}, ChecksumModel::Enhanced},
      {0x30, {b(6), 0x10, 0x27, 0x21, 'D', 'A', 0}, ChecksumModel::Enhanced},
      {0x3A,
       {lindec::synth::protectedId(0x22), static_cast<uint8_t>(i % 2)},
       ChecksumModel::Enhanced},
      {0x10, {0, 0x50, b(7), 0}, ChecksumModel::Enhanced},
      {0x3C, {0x10, 0x06, 0xB2, 0x00, 0x42, 0x00, 0x01, 0x0D}, ChecksumModel::Classic},
      {0x3D, {0x10, 0x06, 0xF2, 0x42, 0x00, 0x01, 0x0D, 0x01}, ChecksumModel::Classic},
  };
}

// Counts the frames while building the waveform, so the benchmarks can check the decoder's count
// against what was really sent.
std::vector<lindec::host::Transition> clusterTraffic(int64_t* frames) {
  lindec::synth::WaveformBuilder wave(kBitTime19200);
  wave.idle(20);
  *frames = 0;
  for (int i = 0; i < kRounds; ++i) {
    for (const Sent& sent : round(i)) {
      // The gap argument runs from 4 to 8 and is the same for all frames of one round.
      wave.frame(sent.id, sent.data, sent.model).idle(4 + i % 5);
      ++*frames;
    }
  }
  return wave.finish(20);
}

// A decoded pass over the capture: the instance and its layer-1 records.
struct Pass {
  lindec::host::Host host;
  // The host is given a pointer to this member, so a Pass must stay in place once run() has set
  // it.
  lindec::host::TransitionSource source;
  std::vector<lindec::host::LayerResult> results;
  int64_t frames = 0;
  std::string error;

  // The options and the samples have to be in the host before PROTO_Interface and the decode pass.
  // A false return can leave error empty, when PROTO_Interface fails or the pass does not give
  // three layers, so callers supply their own text.
  bool run() {
    host.options().set("<ldf>", LINDEC_EXAMPLES_DIR "/body_cluster.ldf");
    source = lindec::host::TransitionSource(clusterTraffic(&frames));
    host.setSamples(&source);
    if (PROTO_Interface(host.proto(), 0) != 1) return false;
    return lindec::host::runDecodePass(host, &results, &error) && results.size() == 3;
  }
};

void setPerFrame(benchmark::State& state, int64_t frames) {
  state.counters["frames"] = static_cast<double>(frames);
  // The flags turn the count into time per frame: 20000 frames in a 2 ms iteration show as 100 ns.
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(frames),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}

void BM_Layers2And3(benchmark::State& state) {
  Pass pass;
  if (!pass.run()) {
    state.SkipWithError(pass.error.empty() ? "the pass did not run" : pass.error.c_str());
    return;
  }
  const lindec::host::LayerResult& layer1 = pass.results[0];
  // decoders() and results count from 0, so layer 2 is at index 1.
  const auto& layer2 = pass.host.decoders().at(1);
  const auto& layer3 = pass.host.decoders().at(2);
  std::vector<lindec::Layer2Record> frames(static_cast<size_t>(layer1.count()) + 1);
  // Layer 3 writes two records per frame and one more, so the room for items follows from the room
  // for frames.
  std::vector<lindec::Layer3Record> items(2 * frames.size() + 2);
  int32_t written2 = 0;
  int32_t written3 = 0;
  for (auto _ : state) {
    // Layer 2 refills the same buffer in each iteration, and its return value tells layer 3 how
    // many of those records are valid.
    written2 = layer2.decode(pass.host.proto(), frames.data(), static_cast<int32_t>(frames.size()),
                             layer1.record(0), layer1.count(), layer2.context);
    written3 = layer3.decode(pass.host.proto(), items.data(), static_cast<int32_t>(items.size()),
                             frames.data(), written2, layer3.context);
    benchmark::DoNotOptimize(written3);
  }
  // Checked once, after the timing, on the last iteration: 20000 frames must give 40001 items.
  if (written2 != pass.frames || written3 != 2 * written2 + 1) {
    state.SkipWithError("frames not decoded into items");
  }
  setPerFrame(state, pass.frames);
}

void BM_Layer3(benchmark::State& state) {
  Pass pass;
  if (!pass.run()) {
    state.SkipWithError(pass.error.empty() ? "the pass did not run" : pass.error.c_str());
    return;
  }
  // The input is the layer-2 output of the finished pass, so only layer 3 is timed.
  const lindec::host::LayerResult& layer2 = pass.results[1];
  const auto& layer3 = pass.host.decoders().at(2);
  std::vector<lindec::Layer3Record> items(2 * static_cast<size_t>(layer2.count()) + 2);
  int32_t written = 0;
  for (auto _ : state) {
    written = layer3.decode(pass.host.proto(), items.data(), static_cast<int32_t>(items.size()),
                            layer2.record(0), layer2.count(), layer3.context);
    benchmark::DoNotOptimize(written);
  }
  if (written != 2 * layer2.count() + 1) state.SkipWithError("frames not decoded into items");
  setPerFrame(state, pass.frames);
}

// The text of every layer-3 record (idle markers included) through our
// host, as a viewer asks for it; per frame, that is per item.
void BM_Layer3Display(benchmark::State& state) {
  Pass pass;
  if (!pass.run()) {
    state.SkipWithError(pass.error.empty() ? "the pass did not run" : pass.error.c_str());
    return;
  }
  const lindec::host::LayerResult& layer3 = pass.results[2];
  size_t spans = 0;
  for (auto _ : state) {
    // Reset in each iteration, so the total covers one pass over the records.
    spans = 0;
    // display() takes the layer number counted from 1, while results[2] above is the same layer
    // counted from 0.
    for (int32_t i = 0; i < layer3.count(); ++i)
      spans += pass.host.display(3, layer3.record(i)).size();
    benchmark::DoNotOptimize(spans);
  }
  if (spans == 0) state.SkipWithError("nothing displayed");
  setPerFrame(state, pass.frames);
}

BENCHMARK(BM_Layers2And3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer3Display)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
