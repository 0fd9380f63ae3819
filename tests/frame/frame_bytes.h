// A layer-2 record's data bytes, read the one way every reader reads them.
#pragma once

#include <cstdint>
#include <vector>

#include "lindec/records.h"

namespace lindec {

inline std::vector<uint8_t> dataOf(const Layer2Record& record) {
  const uint8_t* bytes = frameData(record);
  return std::vector<uint8_t>(bytes, bytes + record.dataCount);
}

}  // namespace lindec
