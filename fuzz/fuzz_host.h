// What the fuzz targets share: a decoder instance on our host with a small
// fixed cluster loaded, to which arbitrary layer inputs are handed.
#pragma once

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/host.h"
#include "instance/lin_decoder.h"
#include "lindec/proto_host.h"

namespace lindec::fuzz {

// Writes `text` to a file of this process's own and returns its path.
inline std::string scratchFile(const char* name, const uint8_t* data, size_t size) {
  std::string path = "/tmp/lindec-fuzz-" + std::to_string(getpid()) + "-" + name;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out != nullptr) {
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  return path;
}

}  // namespace lindec::fuzz
