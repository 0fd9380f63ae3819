// The capture readers from arbitrary bytes, as VCD, CSV (ours and the
// analyser exports, which their header lines pick), sigrok session and raw
// sample stream.
// A session is a zip archive, which mutated bytes seldom stay; so one choice
// of the first byte builds the archive from the input instead: metadata
// text up to the first NUL, then the logic data, split into one to four
// chunk entries as the second byte says. Another choice reads the bytes
// after the first three as a raw sample stream, with the unitsize and the
// samplerate the second and third bytes give.
// Every capture is read in each of the ways the commands read it, which
// must agree (compareReads).
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/channel_streams.h"
#include "capture/raw_samples.h"
#include "capture/transition_stream.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/session_input.h"

namespace {

bool addEntry(zip_t* zip, const char* name, const uint8_t* data, size_t size) {
  zip_source_t* source = zip_source_buffer(zip, data, size, 0);
  if (source == nullptr) return false;
  const zip_int64_t index = zip_file_add(zip, name, source, ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    return false;
  }
  zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  return true;
}

// The session `input` describes, written to `path`.
void writeSession(const std::string& path, const uint8_t* data, size_t size) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (zip == nullptr) return;
  const lindec::fuzz::SessionInput input = lindec::fuzz::parseSessionInput(data, size);
  static const uint8_t kVersion[] = {'2'};
  addEntry(zip, "version", kVersion, sizeof kVersion);
  addEntry(zip, "metadata", input.metadata, input.metadataSize);
  const size_t chunks = input.chunks;
  for (size_t i = 0; i < chunks; ++i) {
    const size_t begin = input.logicSize * i / chunks;
    const size_t end = input.logicSize * (i + 1) / chunks;
    const std::string name = "logic-1-" + std::to_string(i + 1);
    addEntry(zip, name.c_str(), input.logic + begin, end - begin);
  }
  zip_close(zip);  // writes the archive; the buffers are read here
}

constexpr uint8_t kRawStream = 7;

// A unitsize of 1 to 9 (9 is refused), the samplerate from the third byte.
void readRawStream(const uint8_t* data, size_t size) {
  const size_t header = size < 3 ? size : 3;
  lindec::capture::RawStreamLayout layout;
  layout.unitsize = size > 1 ? 1 + data[1] % 9 : 1;
  layout.samplerateHz = size > 2 ? uint64_t{1} + uint64_t{data[2]} * 7919 : 1000000;
  lindec::capture::ReadOptions options;
  if (size > 1 && (data[1] & 0x80)) options.channel = std::to_string(data[1] % 80);
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data + header), size - header, "rb");
  if (file == nullptr) {  // fmemopen refuses an empty buffer
    file = std::fopen("/dev/null", "rb");
    if (file == nullptr) return;
  }
  lindec::capture::Capture capture;
  std::string error;
  lindec::capture::readRawSamples(file, "input", layout, options, &capture, &error);
  std::fclose(file);
}

struct Read {
  bool ok = false;
  lindec::capture::Capture capture;
  std::string error;
};

bool sameRead(const Read& a, const Read& b) {
  if (a.ok != b.ok) return false;
  if (!a.ok) return a.error == b.error;
  const auto& x = a.capture;
  const auto& y = b.capture;
  if (x.samplePeriodNs != y.samplePeriodNs || x.samplerateHz != y.samplerateHz ||
      x.sampleCount != y.sampleCount || x.channel != y.channel ||
      x.unknownLevels != y.unknownLevels || x.format != y.format || x.note != y.note ||
      x.transitions.size() != y.transitions.size())
    return false;
  for (size_t i = 0; i < x.transitions.size(); ++i) {
    if (x.transitions[i].time != y.transitions[i].time ||
        x.transitions[i].level != y.transitions[i].level)
      return false;
  }
  return true;
}

[[noreturn]] void differ(const char* what, const Read& a, const Read& b) {
  std::fprintf(stderr, "%s: %s (%zu transitions) but %s (%zu transitions)\n", what,
               a.ok ? "read" : a.error.c_str(), a.capture.transitions.size(),
               b.ok ? "read" : b.error.c_str(), b.capture.transitions.size());
  __builtin_trap();
}

// The capture at `path` read whole on one thread, then on several, then as
// a stream of small blocks, then as one lane of the multi-channel reader:
// every way gives the same transitions and facts (the lane its transitions:
// a lane's sample period may come from its neighbours), or the same error.
void compareReads(const std::string& path, lindec::capture::ReadOptions options, uint8_t shape) {
  Read one;
  one.ok = lindec::capture::readCapture(path, options, &one.capture, &one.error);
  Read several;
  options.threads = 2 + shape % 3;
  several.ok = lindec::capture::readCapture(path, options, &several.capture, &several.error);
  if (!sameRead(one, several)) differ("one thread and several", one, several);
  Read blocks;
  options.threads = 1;
  options.blockTransitions = 1 + shape % 5;
  blocks.ok = lindec::capture::readAll(lindec::capture::openCapture(path, options, &blocks.error),
                                       &blocks.capture, &blocks.error);
  if (!sameRead(one, blocks)) differ("whole and in blocks", one, blocks);
  if (!one.ok) return;
  std::string error;
  auto lanes = lindec::capture::openCaptureChannels(path, options, {one.capture.channel}, &error);
  if (lanes == nullptr) return;  // a name the capture holds twice
  Read lane;
  lane.ok = true;
  std::vector<std::vector<lindec::host::Transition>> next;
  for (;;) {
    for (auto& block : next)
      block.clear();
    if (!lanes->next(&next)) break;
    lane.capture.transitions.insert(lane.capture.transitions.end(), next[0].begin(), next[0].end());
  }
  if (!lanes->error().empty()) {
    lane.ok = false;
    lane.error = lanes->error();
  }
  lane.capture.CaptureInfo::operator=(one.capture);
  if (!sameRead(one, lane)) differ("one channel and its lane", one, lane);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the name, which decides a reader only when the
  // content does not (text that is neither VCD nor CSV, say).
  static const char* kNames[] = {"input.vcd", "input.csv", "input.sr", "input"};
  const uint8_t choice = size > 0 ? data[0] % 8 : 3;
  std::string path;
  if (choice == kRawStream) {
    readRawStream(data, size);
    return 0;
  }
  if (choice == lindec::fuzz::kBuiltSession) {
    path = lindec::fuzz::scratchFile("session.sr", nullptr, 0);
    writeSession(path, data, size);
  } else {
    path = lindec::fuzz::scratchFile(kNames[choice % 4], data, size);
  }
  lindec::capture::ReadOptions options;
  if (size > 1 && (data[1] & 0x80)) options.channel = "1";
  if (size > 1 && (data[1] & 0x60) == 0x40) options.endTimeNs = int64_t{data[1]} * 1000000;
  compareReads(path, options, size > 2 ? data[2] : 0);
  return 0;
}
