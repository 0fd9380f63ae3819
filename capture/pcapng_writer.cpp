/*
 * Builds each pcapng block in memory and hands it to the caller's FILE in a single write. The
 * constructor writes the section header, addInterface() writes a description and returns its id,
 * and packet() refers to that id, so an interface must be added before its packets. writeBlock()
 * frames the bodies and latches a failure in ok_, after which nothing more is written.
 */
#include "capture/pcapng_writer.h"

#include <algorithm>
#include <cstring>

namespace lindec::capture {

namespace {

constexpr uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr uint32_t kInterfaceDescriptionBlock = 0x00000001;
constexpr uint32_t kEnhancedPacketBlock = 0x00000006;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint16_t kOptionEnd = 0;
constexpr uint16_t kShbUserApplication = 4;
constexpr uint16_t kIfName = 2;
constexpr uint16_t kIfTsresol = 9;
constexpr uint8_t kNanoseconds = 9;  // 10^-9 s per timestamp unit

// Copies the value in host byte order. The byte-order magic goes out the same way and tells a
// reader which order that is.
void put16(std::string* out, uint16_t v) {
  out->append(reinterpret_cast<const char*>(&v), sizeof v);
}
void put32(std::string* out, uint32_t v) {
  out->append(reinterpret_cast<const char*>(&v), sizeof v);
}
// Counts from the start of the string, which works because writeBlock() puts 8 bytes, a multiple
// of 4, before the body.
void pad4(std::string* out) {
  while (out->size() % 4 != 0)
    out->push_back('\0');
}
void putOption(std::string* out, uint16_t code, const void* value, uint16_t length) {
  put16(out, code);
  put16(out, length);
  out->append(static_cast<const char*>(value), length);
  pad4(out);
}
void endOptions(std::string* out) {
  put16(out, kOptionEnd);
  put16(out, 0);
}

}  // namespace

PcapngWriter::PcapngWriter(std::FILE* out, const std::string& application) : out_(out) {
  std::string body;
  put32(&body, kByteOrderMagic);
  put16(&body, 1);  // version 1.0
  put16(&body, 0);
  put32(&body, 0xFFFFFFFF);  // section length not given
  put32(&body, 0xFFFFFFFF);
  // The length field has 16 bits, so a longer text is cut at 65535 bytes.
  putOption(&body, kShbUserApplication, application.data(),
            static_cast<uint16_t>(std::min<size_t>(application.size(), 0xFFFF)));
  endOptions(&body);
  writeBlock(kSectionHeaderBlock, body);
}

uint32_t PcapngWriter::addInterface(uint16_t linkType, const std::string& name) {
  std::string body;
  put16(&body, linkType);
  put16(&body, 0);  // reserved
  put32(&body, 0);  // no snapshot length limit
  putOption(&body, kIfName, name.data(),
            static_cast<uint16_t>(std::min<size_t>(name.size(), 0xFFFF)));
  putOption(&body, kIfTsresol, &kNanoseconds, 1);
  endOptions(&body);
  writeBlock(kInterfaceDescriptionBlock, body);
  // Ids count from 0 in the order the descriptions are written, which is how a reader numbers
  // them.
  return interfaces_++;
}

void PcapngWriter::packet(uint32_t interface, uint64_t timeNs, const uint8_t* data, uint32_t size) {
  std::string body;
  put32(&body, interface);
  // The high half goes first: 0x100000002 ns is written as 1, then 2.
  put32(&body, static_cast<uint32_t>(timeNs >> 32));
  put32(&body, static_cast<uint32_t>(timeNs));
  put32(&body, size);  // captured
  put32(&body, size);  // on the wire
  body.append(reinterpret_cast<const char*>(data), size);
  pad4(&body);
  writeBlock(kEnhancedPacketBlock, body);
}

// The 12 extra bytes are the type and both lengths. A 5-byte packet has a body of 20 + 5 + 3 = 28
// bytes and a total of 40.
void PcapngWriter::writeBlock(uint32_t type, const std::string& body) {
  // Type, total length, body, total length again.
  const uint32_t total = static_cast<uint32_t>(body.size() + 12);
  std::string block;
  block.reserve(total);
  put32(&block, type);
  put32(&block, total);
  block += body;
  put32(&block, total);
  // Covers the fwrite call only; flushing and closing stay with the caller.
  if (ok_ && std::fwrite(block.data(), 1, block.size(), out_) != block.size()) ok_ = false;
}

}  // namespace lindec::capture
