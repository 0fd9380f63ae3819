// Layer 2 over the layer-1 records of a long synthetic capture, identified
// against an LDF of sixty frames. Figures are in ns per layer-1 record.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/decode_pass.h"
#include "host/host.h"
#include "host/sample_source.h"
#include "lindec/proto_host.h"
#include "lindec/records.h"
#include "synth/waveform_builder.h"

namespace {

constexpr double kBitTime19200 = 1e9 / 19200;
constexpr int kFrames = 20000;  // about two minutes of a busy bus
constexpr int kIdentifiers = 60;

int lengthOf(int id) {
  return 2 + id % 7;
}

// Frames 0x00 to 0x3B, each with one byte-array signal as long as the frame.
std::string ldfText() {
  std::string signals;
  std::string frames;
  for (int id = 0; id < kIdentifiers; ++id) {
    const std::string n = std::to_string(id);
    std::string init;
    for (int b = 0; b < lengthOf(id); ++b)
      init += b == 0 ? "0" : ", 0";
    signals += "  S" + n + ": " + std::to_string(8 * lengthOf(id)) + ", {" + init + "}, M, N;\n";
    frames +=
        "  F" + n + ": " + n + ", M, " + std::to_string(lengthOf(id)) + " { S" + n + ", 0; }\n";
  }
  return "LIN_description_file;\nLIN_protocol_version = \"2.1\";\n"
         "LIN_language_version = \"2.1\";\nLIN_speed = 19.2 kbps;\n"
         "Nodes {\n  Master: M, 10 ms, 0.1 ms;\n  Slaves: N;\n}\n"
         "Signals {\n" +
         signals + "}\nFrames {\n" + frames +
         "}\nNode_attributes {\n  N { LIN_protocol = \"2.1\"; }\n}\n";
}

// A busy bus: every identifier in turn, with a little inter-frame space.
std::vector<lindec::host::Transition> busyBus() {
  lindec::synth::WaveformBuilder wave(kBitTime19200);
  wave.idle(20);
  for (int i = 0; i < kFrames; ++i) {
    const int id = i % kIdentifiers;
    std::vector<uint8_t> data;
    for (int b = 0; b < lengthOf(id); ++b)
      data.push_back(static_cast<uint8_t>(i * 31 + b * 7));
    wave.frame(static_cast<uint8_t>(id), data, lindec::synth::ChecksumModel::Enhanced);
    wave.idle(4 + i % 5);
  }
  return wave.finish(20);
}

void BM_Layer2(benchmark::State& state) {
  const std::filesystem::path ldf = std::filesystem::temp_directory_path() / "bench_layer2.ldf";
  std::ofstream(ldf) << ldfText();
  lindec::host::Host host;
  host.options().set("<ldf>", ldf.string());
  lindec::host::TransitionSource source(busyBus());
  host.setSamples(&source);
  if (PROTO_Interface(host.proto(), 0) != 1) {
    state.SkipWithError("PROTO_Interface failed");
    return;
  }
  // One whole pass: layer 1 loads the LDF and writes the records layer 2 reads.
  std::vector<lindec::host::LayerResult> results;
  std::string error;
  if (!lindec::host::runDecodePass(host, &results, &error) || results.size() < 2) {
    state.SkipWithError(error.empty() ? "layer 2 did not run" : error.c_str());
    return;
  }
  const lindec::host::LayerResult& layer1 = results[0];
  const auto* input = static_cast<const lindec::Layer1Record*>(layer1.record(0));
  const auto& layer2 = host.decoders().at(1);
  std::vector<lindec::Layer2Record> output(static_cast<size_t>(layer1.count()) + 1);
  int32_t written = 0;
  for (auto _ : state) {
    written = layer2.decode(host.proto(), output.data(), static_cast<int32_t>(output.size()), input,
                            layer1.count(), layer2.context);
    benchmark::DoNotOptimize(written);
  }
  int64_t flagged = 0;
  for (int32_t i = 0; i < written; ++i)
    flagged += output[static_cast<size_t>(i)].flags != 0;
  if (written != kFrames || flagged != 0) state.SkipWithError("frames not decoded cleanly");
  state.counters["frames"] = written;
  state.counters["layer1_records"] = layer1.count();
  state.counters["ns_per_record"] = benchmark::Counter(
      static_cast<double>(layer1.count()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}

BENCHMARK(BM_Layer2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
