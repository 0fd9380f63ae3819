// The monitor's own cost beside the decode: frames taken into the model,
// and a screen drawn from a full table, per second.
#include <benchmark/benchmark.h>

#include "monitor/monitor_draw.h"
#include "monitor/monitor_model.h"

namespace {

using lindec::monitor::FeedBatch;
using lindec::monitor::MonitorModel;
using lindec::monitor::SeenFrame;

constexpr int kIdentifiers = 64;
constexpr int64_t kFrameSpacingNs = 5'000'000;

// A batch of a window's worth of frames over every identifier, each with a
// few signals, its data changing from frame to frame.
FeedBatch batchOf(size_t frames, int64_t first) {
  FeedBatch batch;
  for (size_t k = 0; k < frames; ++k) {
    SeenFrame frame;
    frame.row = static_cast<int>(k % kIdentifiers);
    frame.start = first + static_cast<int64_t>(k) * kFrameSpacingNs;
    frame.name = "Frame_" + std::to_string(frame.row);
    frame.data = {static_cast<uint8_t>(k), 0x50, 0xC8, 0x00, 1, 2, 3, 4};
    frame.signals = {
        {"Lock", "locked"}, {"Light", "40 %"}, {"Window", "100 %"}, {"Temp", "25 degC"}};
    batch.frames.push_back(std::move(frame));
  }
  batch.busTime = first + static_cast<int64_t>(frames) * kFrameSpacingNs;
  return batch;
}

void BM_ModelTake(benchmark::State& state) {
  MonitorModel model({""});
  const FeedBatch batch = batchOf(static_cast<size_t>(state.range(0)), 0);
  for (auto _ : state) {
    model.take(batch, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ModelTake)->Arg(8)->Arg(512);

void BM_DrawScreen(benchmark::State& state) {
  MonitorModel model({""});
  model.take(batchOf(4096, 0), 0);
  lindec::monitor::ViewState view;
  view.mode =
      state.range(0) == 0 ? lindec::monitor::ViewMode::Table : lindec::monitor::ViewMode::FrameList;
  for (auto _ : state)
    benchmark::DoNotOptimize(lindec::monitor::drawScreen(model, view, 200, 70, 0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawScreen)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
