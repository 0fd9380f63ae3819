// Which records the text views print: never the idle markers, and with
// --errors-only or --id only the frames asked for, with their fields and
// items.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "host/decode_pass.h"
#include "lindec/records.h"

namespace lindec::cli {

struct FrameFilter {
  bool errorsOnly = false;  // frames with a fault, and header-less runs
  std::set<uint8_t> ids;    // empty: every identifier

  bool active() const { return errorsOnly || !ids.empty(); }
};

class KeptRecords {
 public:
  KeptRecords(const std::vector<host::LayerResult>& results, const FrameFilter& filter);

  bool keeps(uint32_t layer, int32_t index) const;

 private:
  // By layer - 1, then record index.
  std::vector<std::vector<bool>> kept_;
};

// The index in `layer2` of the first layer-2 record of `item`, or -1.
int32_t firstRecordIndex(const host::LayerResult& layer2, const Layer3Record& item);

}  // namespace lindec::cli
