// Writes seed inputs for the layer fuzz targets from real captures: each
// capture's transitions in the layer-1 input form, and the records its
// decode produces (with the LDF given) in both forms of the layers 2 and 3
// input, and each sigrok session in the built-session form of the
// capture-reader input. The layers-2/3 seeds name the bundled body cluster,
// so LDF should be that one.
// Usage: make_seeds LDF LAYER1_DIR LAYERS23_DIR READERS_DIR CAPTURE...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <zip.h>

#include "capture/capture.h"
#include "cli/jitter_default.h"
#include "fuzz/layer1_input.h"
#include "fuzz/session_input.h"
#include "host/decode_pass.h"
#include "host/host.h"
#include "host/sample_source.h"
#include "lindec/proto_host.h"
#include "lindec/records.h"

namespace {

// Seeds stay below the targets' input limit.
constexpr size_t kSeedBytes = 16000;
constexpr int64_t kLargestStep = (int64_t{1} << 23) - 1;

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void put(std::vector<uint8_t>* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The transitions in pieces of at most kSeedBytes, each piece starting
// afresh; steps too long for one entry repeat the level.
void writeLayer1Seeds(const std::vector<lindec::host::Transition>& transitions,
                      int32_t jitterDivisor, const std::string& stem) {
  std::vector<uint8_t> seed;
  int piece = 0;
  int64_t previous = 0;
  auto flush = [&] {
    if (seed.size() > lindec::fuzz::kLayer1HeaderSize) {
      writeFile(stem + "-" + std::to_string(piece++), seed);
    }
    // Spike option 12800 ns (the default), the capture's jitter divisor, no scaling.
    seed = {8 + 64, static_cast<uint8_t>(8 + std::min(jitterDivisor, 119)), 0};
  };
  flush();
  for (const auto& t : transitions) {
    int64_t step = t.time - previous;
    previous = t.time;
    do {
      int64_t part = std::min(step, kLargestStep);
      step -= part;
      put(&seed, static_cast<uint64_t>(part) & 0xFFFFFF, 3);
      seed.push_back(t.level);
    } while (step > 0);
    if (seed.size() + 16 > kSeedBytes && t.level != 0) flush();
  }
  flush();
}

void writeLayers23Seeds(const std::vector<lindec::host::LayerResult>& results,
                        const std::string& stem) {
  if (results.size() >= 1) {
    std::vector<uint8_t> seed{4};  // layer-1 records, the body cluster
    for (int32_t i = 0; i < results[0].count() && seed.size() + 4 <= kSeedBytes; ++i) {
      const auto* r = static_cast<const lindec::Layer1Record*>(results[0].record(i));
      seed.push_back(static_cast<uint8_t>(r->kind));
      seed.push_back(static_cast<uint8_t>(r->flags));
      seed.push_back(r->value);
      seed.push_back(
          static_cast<uint8_t>(std::min<int64_t>((r->endTime - r->startTime) / 1000, 255)));
    }
    writeFile(stem + "-l1", seed);
  }
  if (results.size() >= 2) {
    std::vector<uint8_t> seed{5};  // layer-2 records, the body cluster
    for (int32_t i = 0; i < results[1].count() && seed.size() + 19 <= kSeedBytes; ++i) {
      const auto* r = static_cast<const lindec::Layer2Record*>(results[1].record(i));
      put(&seed, static_cast<uint64_t>(std::min<int64_t>(r->endTime - r->startTime, 0xFFFF)), 2);
      seed.push_back(static_cast<uint8_t>(std::min<uint32_t>(r->configGeneration, 0xFE)));
      seed.push_back(r->flags);
      seed.push_back(r->diagClass);
      seed.push_back(static_cast<uint8_t>(std::min<uint32_t>(r->text, 0xFE)));
      seed.push_back(r->id);
      put(&seed, r->dataCount, 2);
      const uint8_t* data = r->dataCount > 8 ? r->data.array : r->data.bytes;
      for (int b = 0; b < 8; ++b)
        seed.push_back(b < r->dataCount ? data[b] : 0);
      seed.push_back(r->checksum);
    }
    writeFile(stem + "-l2", seed);
  }
}

// A session's metadata and logic entries, in the built-session form.
void writeSessionSeed(const std::string& session, const std::string& seedPath) {
  int code = 0;
  zip_t* zip = zip_open(session.c_str(), ZIP_RDONLY, &code);
  if (zip == nullptr) return;
  auto entry = [zip](const std::string& name, std::vector<uint8_t>* out) {
    zip_stat_t st;
    zip_file_t* file =
        zip_stat(zip, name.c_str(), 0, &st) == 0 ? zip_fopen(zip, name.c_str(), 0) : nullptr;
    if (file == nullptr) return false;
    const size_t start = out->size();
    out->resize(start + st.size);
    const zip_int64_t got = zip_fread(file, out->data() + start, st.size);
    zip_fclose(file);
    out->resize(start + static_cast<size_t>(std::max<zip_int64_t>(got, 0)));
    return true;
  };
  std::vector<uint8_t> seed{lindec::fuzz::kBuiltSession, 0};
  entry("metadata", &seed);
  seed.push_back(0);
  int chunks = 0;
  while (seed.size() < kSeedBytes && entry("logic-1-" + std::to_string(chunks + 1), &seed))
    ++chunks;
  zip_close(zip);
  seed[1] = static_cast<uint8_t>(std::clamp(chunks, 1, 4) - 1);
  if (seed.size() > 4 * kSeedBytes) seed.resize(4 * kSeedBytes);
  writeFile(seedPath, seed);
}

std::string stemOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: make_seeds LDF LAYER1_DIR LAYERS23_DIR READERS_DIR CAPTURE...\n");
    return 2;
  }
  for (int i = 5; i < argc; ++i) {
    lindec::capture::Capture capture;
    std::string error;
    if (!lindec::capture::readCapture(argv[i], {}, &capture, &error)) {
      std::fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
      continue;
    }
    const std::string stem = stemOf(argv[i]);
    if (capture.format == "sr")
      writeSessionSeed(argv[i], std::string(argv[4]) + "/" + stem + "-built");
    // The sync tolerance the command would derive for the capture.
    const int32_t divisor = lindec::cli::jitterDivisorForSamplePeriod(capture.samplePeriodNs);
    writeLayer1Seeds(capture.transitions, divisor, std::string(argv[2]) + "/" + stem);

    lindec::host::TransitionSource source(capture.transitions);
    lindec::host::Host host;
    host.options().set("<ldf>", argv[1]);
    host.options().set("<jitterSyncFieldDiv>", std::to_string(divisor));
    host.setSamples(&source);
    if (PROTO_Interface(host.proto(), 0) != 1) continue;
    std::vector<lindec::host::LayerResult> results;
    lindec::host::runDecodePass(host, &results, &error);
    writeLayers23Seeds(results, std::string(argv[3]) + "/" + stem);
  }
  return 0;
}
