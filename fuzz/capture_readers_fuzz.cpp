// The capture readers from arbitrary bytes, as VCD, CSV and sigrok session.
// A session is a zip archive, which mutated bytes seldom stay; so one choice
// of the first byte builds the archive from the input instead: metadata
// text up to the first NUL, then the logic data, split into one to four
// chunk entries as the second byte says.
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "capture/capture.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the name, which decides a reader only when the
  // content does not (text that is neither VCD nor CSV, say).
  static const char* kNames[] = {"input.vcd", "input.csv", "input.sr", "input"};
  const uint8_t choice = size > 0 ? data[0] % 8 : 3;
  std::string path;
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
  lindec::capture::readCapture(path, options, &capture, &error);
  return 0;
}
