// Prints how many samples and transitions a capture holds, for the scripts
// that relate a decode's cost to the size of its input.
#include <cstdio>
#include <string>

#include "capture/capture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: capture_stats CAPTURE\n");
    return 2;
  }
  lindec::capture::Capture capture;
  std::string error;
  if (!lindec::capture::readCapture(argv[1], {}, &capture, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::printf("%llu %zu\n", static_cast<unsigned long long>(capture.sampleCount),
              capture.transitions.size());
  return 0;
}
