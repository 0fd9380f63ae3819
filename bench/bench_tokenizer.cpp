// The LDF tokenizer over a 10 MB LDF-like text made by repeating a
// realistic fragment with fresh names: once through the load's normal
// 1 MB buffer (file reads and compaction included), once with the whole
// text already buffered (the tokenizer alone). Figures are in MB/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "host/host.h"
#include "instance/lin_decoder.h"
#include "ldf/reader.h"
#include "ldf/tokenizer.h"

namespace {

constexpr size_t kTextSize = 10u * 1000u * 1000u;

// One node's worth of an LDF: comments, header-like statements, signals,
// a frame, an encoding type with strings and numbers of every class.
std::string fragment(unsigned n) {
  std::string id = std::to_string(n);
  return "/* Node " + id +
         " of the body network */\n"
         "Signals {\n"
         "  InternalLightsRequest" +
         id +
         ": 2, 0, CEM, LSM, RSM ;\n"
         "  RightIntLightsSwitch" +
         id +
         ": 8, {0x00, 0xFF}, RSM, CEM ;\n"
         "  // left side mirrors the right\n"
         "  LeftIntLightsSwitch" +
         id +
         ": 8, 0, LSM, CEM ;\n"
         "}\n"
         "Frames {\n"
         "  CEM_Frm" +
         id +
         ": 0x01, CEM, 1 {\n"
         "    InternalLightsRequest" +
         id +
         ", 0 ;\n"
         "  }\n"
         "}\n"
         "Signal_encoding_types {\n"
         "  LightEncoding" +
         id +
         " {\n"
         "    logical_value, 0, \"Off\" ;\n"
         "    physical_value, 1, 254, 0.5, -40.25, \"lux\" ;\n"
         "    logical_value, 255, \"error\" ;\n"
         "  }\n"
         "}\n"
         "LIN_speed = 19.2 kbps ;\n"
         "Master: CEM, 5 ms, 0.1 ms ;\n";
}

// The text, written once to a temporary file for the whole run.
class LdfText {
 public:
  LdfText() {
    std::string text;
    text.reserve(kTextSize + 1024);
    text = "LIN_description_file;\n";
    for (unsigned n = 0; text.size() < kTextSize; ++n)
      text += fragment(n);
    size_ = text.size();
    path_ = (std::filesystem::temp_directory_path() /
             ("lindec_bench_tokenizer_" + std::to_string(::getpid()) + ".ldf"))
                .string();
    FILE* file = std::fopen(path_.c_str(), "wb");
    if (file != nullptr) {
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
  }
  ~LdfText() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }
  size_t size() const { return size_; }

 private:
  std::string path_;
  size_t size_;
};

const LdfText& ldfText() {
  static const LdfText text;
  return text;
}

uint64_t tokenizeAll(lindec::LdfReader* reader) {
  uint64_t tokens = 0;
  while (lindec::nextToken(reader))
    ++tokens;
  return tokens;
}

void runTokenizer(benchmark::State& state, bool prefetch) {
  const LdfText& text = ldfText();
  uint32_t bufferSize = prefetch ? static_cast<uint32_t>(text.size()) + 1 : lindec::kReadBufferSize;
  uint64_t tokens = 0;
  for (auto _ : state) {
    state.PauseTiming();
    lindec::host::Host host;
    lindec::LinDecoder decoder{};
    lindec::initDecoder(&decoder, host.proto());
    lindec::LdfReader reader{};
    if (!lindec::openReader(&reader, &decoder.log, text.path().c_str(), bufferSize)) {
      state.SkipWithError("cannot open the generated LDF");
      break;
    }
    if (prefetch) lindec::charAt(&reader, static_cast<uint32_t>(text.size()) - 1);
    state.ResumeTiming();

    tokens = tokenizeAll(&reader);
    benchmark::DoNotOptimize(tokens);

    state.PauseTiming();
    if (reader.status != lindec::ReaderStatus::EndOfFile) {
      state.SkipWithError("the tokens did not end at the end of the file");
    }
    lindec::closeReader(&reader);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}

void BM_TokenizeFile(benchmark::State& state) {
  runTokenizer(state, false);
}
void BM_TokenizeBuffered(benchmark::State& state) {
  runTokenizer(state, true);
}

BENCHMARK(BM_TokenizeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeBuffered)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
