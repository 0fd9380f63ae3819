// A pcapng file writer: one section, interfaces with nanosecond timestamps,
// enhanced packet blocks. Little-endian, as the writing host is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace lindec::capture {

class PcapngWriter {
 public:
  // Writes the section header to `out`, which stays the caller's.
  PcapngWriter(std::FILE* out, const std::string& application);
  // Writes packets only, for a stream whose section header and interfaces
  // another writer has written: the blocks of one window of a decode.
  static PcapngWriter continuing(std::FILE* out) { return PcapngWriter(out); }

  // An interface of `linkType` named `name`, with timestamps in ns
  // (if_tsresol 9); returns its id for packet().
  uint32_t addInterface(uint16_t linkType, const std::string& name);

  // One packet, `timeNs` after the epoch.
  void packet(uint32_t interface, uint64_t timeNs, const uint8_t* data, uint32_t size);

  // False once a write failed.
  bool ok() const { return ok_; }

 private:
  explicit PcapngWriter(std::FILE* out) : out_(out) {}
  void writeBlock(uint32_t type, const std::string& body);

  std::FILE* out_;
  uint32_t interfaces_ = 0;
  bool ok_ = true;
};

}  // namespace lindec::capture
