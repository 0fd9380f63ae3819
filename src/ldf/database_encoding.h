// Choosing the rule of an encoding type that renders a raw signal value.
#pragma once

#include <cstdint>

#include "ldf/database.h"

namespace lindec {

// The first rule of the type, in file order, that handles `raw`: a logical
// rule of that value, a physical rule whose range holds it, or any BCD or
// ASCII rule (so one of those hides every rule after it). Null when the
// type does not exist, is not defined or has no such rule.
const EncodingValue* findEncodingValue(const LdfDatabase* database, uint32_t type, uint16_t raw);
// The first BCD or ASCII rule of the type, for values wider than 16 bits;
// null as above.
const EncodingValue* findArrayEncodingValue(const LdfDatabase* database, uint32_t type);

}  // namespace lindec
