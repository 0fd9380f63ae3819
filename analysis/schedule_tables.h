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
  // A sporadic frame's slot: the frames it may carry. The master sends a
  // header for one of them when its signals changed, else nothing.
  std::vector<std::string> carries;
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
// A table with no entry left is kept, empty. The names of Sporadic_frames
// (which the decoder does not keep) are read from the words as well:
//
//   Sporadic_frames { SeatStatus: SeatL_Status, SeatR_Status; }
std::vector<ScheduleTable> readScheduleTables(const std::vector<LdfWord>& words, const LdfView& ldf,
                                              std::vector<std::string>* warnings);

}  // namespace lindec::analysis
