// The capture readers from arbitrary bytes, as VCD, CSV (ours and the
// analyser exports, which their header lines pick), sigrok session and raw
// sample stream.
// A session is a zip archive, which mutated bytes seldom stay; so one choice
// of the first byte builds the archive from the input instead: metadata
// text up to the first NUL, then the logic data, split into one to four
// chunk entries as the second byte says. Another choice reads the bytes
// after the first three as a raw sample stream, with the unitsize and the
// samplerate the second and third bytes give.
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "capture/capture.h"
#include "capture/raw_samples.h"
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
  lindec::capture::Capture capture;
  std::string error;
  lindec::capture::ReadOptions options;
  if (size > 1 && (data[1] & 0x80)) options.channel = "1";
  if (size > 1 && (data[1] & 0x60) == 0x40) options.endTimeNs = int64_t{data[1]} * 1000000;
  lindec::capture::readCapture(path, options, &capture, &error);
  return 0;
}
