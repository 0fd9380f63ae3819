// The capture readers from arbitrary bytes, as VCD, CSV and sigrok session.
#include <cstdint>
#include <string>

#include "capture/capture.h"
#include "fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the name, which decides a reader only when the
  // content does not (text that is neither VCD nor CSV, say).
  static const char* kNames[] = {"input.vcd", "input.csv", "input.sr", "input"};
  const char* name = kNames[size > 0 ? data[0] % 4 : 3];
  std::string path = lindec::fuzz::scratchFile(name, data, size);
  lindec::capture::Capture capture;
  std::string error;
  lindec::capture::ReadOptions options;
  if (size > 1 && (data[1] & 1)) options.channel = "1";
  lindec::capture::readCapture(path, options, &capture, &error);
  return 0;
}
