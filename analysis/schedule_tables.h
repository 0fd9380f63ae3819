// The schedule tables of an LDF, read from its words (the decoder itself
// skips the section).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/ldf_view.h"

namespace lindec::analysis {

struct ScheduleEntry {
  std::optional<std::string> frame;    // a frame slot: the frame's name
  std::optional<std::string> command;  // a node-configuration command as written:
                                       // "AssignNAD { SeatL }"
  double delayMs = 0;
};

struct ScheduleTable {
  std::string name;
  std::vector<ScheduleEntry> entries;
};

// Reads every table of every Schedule_tables section:
//
//   Schedule_tables {
//     Normal { BCM_Command delay 10 ms; AssignNAD { DoorFL } delay 20 ms; }
//   }
//
// An entry that breaks the grammar (no delay, no "ms", an unknown frame when
// `ldf` is not empty, a command's arguments left open) is left out with a
// warning naming the table and the line; reading goes on at the next entry.
// A table with no entry left is kept, empty.
std::vector<ScheduleTable> readScheduleTables(const std::vector<LdfWord>& words, const LdfView& ldf,
                                              std::vector<std::string>* warnings);

}  // namespace lindec::analysis
