// The whole LDF load (tokenize, parse, link) of a generated file of about
// 10 MB with many signals, frames and encoding rules; reported in bytes/s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "decoder_access/ldf_load.h"
#include "host/host.h"

namespace {

constexpr int kNodes = 20;
constexpr size_t kTargetBytes = 10u << 20;  // LINDEC_BENCH_LDF_BYTES overrides

// Blocks of one encoding type, eight signals and one frame per slave, in
// every section, repeated until the file reaches the target size.
std::string generatedLdf() {
  // The sections grow side by side in separate strings because each block adds to several of them,
  // and they are joined in file order only at the end.
  std::string nodes, attributes, signals, frames, encodings, representations;
  for (int n = 0; n < kNodes; ++n) {
    nodes += (n ? ", N" : "N") + std::to_string(n);
    // The configured NAD is n + 1, so the slaves get 1 to 20 and none gets 0. Each slave names
    // S0_0 as its response_error, a signal that only block 0 declares.
    attributes += "  N" + std::to_string(n) +
                  " {\n    LIN_protocol = \"2.1\";\n    configured_NAD = " + std::to_string(n + 1) +
                  ";\n    product_id = 0x1234, 0x" + std::to_string(n) +
                  ", 1;\n    response_error = S0_0;\n  }\n";
  }
  size_t size = 0;
  // The override is read as a decimal byte count. It must be positive: 0, or text with no leading
  // digits, ends the loop before block 0 and so leaves S0_0 undeclared.
  const char* override = std::getenv("LINDEC_BENCH_LDF_BYTES");
  const size_t target = override ? std::strtoull(override, nullptr, 10) : kTargetBytes;
  for (int block = 0; size < target; ++block) {
    std::string b = std::to_string(block);
    std::string node = "N" + std::to_string(block % kNodes);
    // Names carry the block number and stay unique, while identifiers repeat after 59: block 60
    // writes frame F60 with identifier 0 again.
    frames += "  F" + b + ": " + std::to_string(block % 60) + ", " + node + ", 8 {\n";
    for (int s = 0; s < 8; ++s) {
      std::string name = "S" + b + "_" + std::to_string(s);
      // The subscribers are the master and the next slave, wrapping at the end: block 19 is
      // published by N19 and read by N0.
      signals += "  " + name + ": 8, 0, " + node + ", Master, N" +
                 std::to_string((block + 1) % kNodes) + ";\n";
      // Offsets run 0, 8, up to 56, so the eight 8-bit signals exactly fill the 8-byte frame.
      frames += "    " + name + ", " + std::to_string(s * 8) + ";\n";
      representations += "  E" + b + ": " + name + ";\n";
    }
    frames += "  }\n";
    encodings += "  E" + b +
                 " {\n    logical_value, 0, \"off\";\n    logical_value, 1, \"on\";\n"
                 "    physical_value, 2, 200, 0.5, -40, \"degC\";\n  }\n";
    // The size is checked only between whole blocks and leaves out the header, nodes and
    // attributes, so the text ends somewhat above the target.
    size = signals.size() + frames.size() + encodings.size() + representations.size();
  }
  return "LIN_description_file;\nLIN_protocol_version = \"2.1\";\nLIN_language_version = \"2.1\";\n"
         "LIN_speed = 19.2 kbps;\nNodes {\n  Master: Master, 5 ms, 0.1 ms;\n  Slaves: " +
         nodes + ";\n}\nSignals {\n" + signals + "}\nFrames {\n" + frames +
         "}\nNode_attributes {\n" + attributes + "}\nSignal_encoding_types {\n" + encodings +
         "}\nSignal_representation {\n" + representations + "}\n";
}

void BM_LoadLdf(benchmark::State& state) {
  const std::string text = generatedLdf();
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("lindec-bench-" + std::to_string(getpid()) + ".ldf"))
                               .string();
  // The temporary stream closes at the end of this statement, so the text is flushed before the
  // first load opens the file.
  std::ofstream(path, std::ios::binary) << text;
  size_t logLines = 0;
  for (auto _ : state) {
    // A new host for every load keeps the log from piling up; log_lines is thus the count of the
    // last load alone. Its construction and destruction are part of the measured time.
    lindec::host::Host host;
    const lindec::access::LdfLoad load = lindec::access::loadLdfFile(host, path, "");
    if (load.result != lindec::access::LdfLoadResult::Loaded)
      state.SkipWithError("the load failed");
    logLines = host.log().size();
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["log_lines"] = static_cast<double>(logLines);
  state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
}

BENCHMARK(BM_LoadLdf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
