// Layer-2 frames as a pcapng file for Wireshark: LINKTYPE_LIN packets in
// the LIN message format its LIN dissector reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/decode_pass.h"
#include "lindec/records.h"

namespace lindec {
struct LdfDatabase;
}  // namespace lindec

namespace lindec::cli {

// The link type of LIN messages in pcap and pcapng files.
inline constexpr uint16_t kLinkTypeLin = 212;

// The LIN message of one record: revision 1, payload length, message type
// (frame), checksum type, PID, checksum, error bits, then up to eight data
// bytes. Empty for a header-less record. The checksum type is the model
// `database` (the decode's, when there is one) gives the frame, whether or
// not its checksum was right; for an identifier it does not define, the
// model the received checksum satisfies; unknown without data, with a
// parity error, or when nothing is satisfied.
std::vector<uint8_t> linFrameMessage(const Layer2Record& record,
                                     const LdfDatabase* database = nullptr);

// The event message a go-to-sleep command stands for, or empty when the
// record is no go-to-sleep command (a master request whose first byte is
// NAD 0, with a good checksum).
std::vector<uint8_t> linSleepEventMessage(const Layer2Record& record);

// Every layer-2 record of `results` as a packet at its start time (ns since
// the capture began) on one interface named `channel`, each go-to-sleep
// command followed by its event at the frame's end. False when writing failed.
bool writeLinPcapng(std::FILE* out, const std::string& channel,
                    const std::vector<host::LayerResult>& results,
                    const LdfDatabase* database = nullptr);

// The same in parts, for a decode written window by window: the section
// header and the interface, then each window's packets.
bool writeLinPcapngHeader(std::FILE* out, const std::string& channel);
bool writeLinPcapngPackets(std::FILE* out, const std::vector<host::LayerResult>& results,
                           uint32_t interface = 0, const LdfDatabase* database = nullptr);
// The header of a capture of several buses: one interface per bus, named
// after it, in order.
bool writeLinPcapngHeader(std::FILE* out, const std::vector<std::string>& buses);

}  // namespace lindec::cli
