// The node-configuration and identification services that the layer-3
// display names by their service identifier (SID).
#pragma once

#include <cstdint>

namespace lindec {

inline constexpr uint8_t kAssignNadRequest = 0xB0;
inline constexpr uint8_t kAssignNadResponse = 0xF0;

struct ServiceRow {
  uint8_t sid;
  const char* name;  // at most 34 characters
};

// Searched in row order; the first row of a SID names it.
inline constexpr ServiceRow kServiceTable[] = {
    {0xB0, "Assign NAD req."},          {0xB1, "Assign Frame ID req."},
    {0xB2, "Read by Identifier req."},  {0xB3, "Conditional Change NAD req."},
    {0xB4, "Data Dump req."},           {0xB5, "Assign NAD via SNPD req."},
    {0xB6, "Save Config req."},         {0xB7, "Assign Frame ID by Range req."},
    {0xF0, "Assign NAD resp."},         {0xF1, "Assign Frame ID resp."},
    {0xF2, "Read by Identifier resp."}, {0xF3, "Conditional Change NAD resp."},
    {0xF4, "Data Dump resp."},          {0xF5, "Assign NAD via SNPD resp."},
    {0xF6, "Save Config resp."},        {0xF7, "Assign Frame ID by Range resp."},
    {0x7F, "Read by Identifier resp."},
};

// The name of the first row with `sid`, or null.
constexpr const char* serviceName(uint8_t sid) {
  for (const ServiceRow& row : kServiceTable) {
    if (row.sid == sid) return row.name;
  }
  return nullptr;
}

static_assert(sizeof(kServiceTable) / sizeof(kServiceTable[0]) == 17);
static_assert(serviceName(0xB0) == kServiceTable[0].name);
static_assert(serviceName(0x22) == nullptr);

}  // namespace lindec
