// Names for the flag bits of layer-2 records, as JSON and tools show them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace lindec::cli {

// The names of the bits set in a Layer2Record's flags, lowest bit first;
// the two-bit event-triggered code gives one name for its value.
std::vector<std::string_view> layer2FlagNames(uint8_t flags);

}  // namespace lindec::cli
