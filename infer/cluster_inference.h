// What a capture's layer-1 records tell of its cluster: the identifiers the
// master sent, how long and with which checksum each was answered, and the
// bus speed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/transition.h"
#include "lin/checksum.h"
#include "lin/frame_ids.h"
#include "lindec/records.h"

namespace lindec::infer {

// The longest response a frame may have: eight data bytes.
using lin::kMaxDataBytes;

struct InferredFrame {
  uint8_t id = 0;
  uint32_t headers = 0;    // headers with this identifier and a good parity
  uint32_t responses = 0;  // of those, the answered ones: data bytes and a checksum
  // Data bytes, checksum not counted: the length answered most often (ties
  // go to the longer), or the default when never answered.
  uint8_t length = 0;
  uint32_t lengthVotes = 0;  // responses of that length
  lin::ChecksumModel model = lin::ChecksumModel::Enhanced;
  bool answered = false;    // some response of 1 to 8 data bytes was seen
  bool modelKnown = false;  // some response of that length had a checksum that fits a model
};

struct InferredCluster {
  std::vector<InferredFrame> frames;  // by identifier, each identifier once
  uint32_t headers = 0;
  // From the sync fields' falling edges; 0 when no sync field could be measured.
  double bitsPerSecond = 0;
  uint32_t measuredSyncFields = 0;
};

// The identifiers of `cluster` no node ever answered whose length and
// checksum model are therefore unknown (the diagnostic ones never are), as
// "0x11, 0x18"; empty when there are none.
std::string unknownUnansweredIds(const InferredCluster& cluster);

// The length a frame never answered is given: the one its identifier's two
// high bits code for LIN 1.x clusters (2, 2, 4 and 8 bytes).
uint8_t defaultLength(uint8_t id);

// Every header is a break, a sync field and an identifier byte with a
// good parity; its response is the data bytes after it up to the next
// break (or the first byte with a faulty stop bit, which is how a break
// begins), the last of them the checksum. `transitions` are the line's,
// for timing the sync fields.
InferredCluster inferCluster(std::span<const Layer1Record> records,
                             std::span<const host::Transition> transitions);

}  // namespace lindec::infer
