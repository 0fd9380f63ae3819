// Bus analysis of one decode: frame timing, per-identifier statistics, the
// bus summary, wake-up and sleep events and the schedule tables that ran,
// from the layer-1 and layer-2 records and the capture's transitions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/ldf_view.h"
#include "analysis/line_quality.h"
#include "analysis/schedule_tables.h"
#include "faults/frame_faults.h"
#include "host/transition.h"
#include "lindec/records.h"

namespace lindec::analysis {

// Times are nanoseconds on the capture's time base, kept fractional here;
// the JSON rounds them to whole nanoseconds.
struct FrameTiming {
  int64_t index = -1;           // the layer-2 record
  uint8_t id = 0;               // the six-bit identifier, also for a parity error
  uint8_t flags = 0;            // the record's Layer2Flags
  faults::FaultSet faults = 0;  // what the flags mean to every view
  int64_t start = 0;            // the break's falling edge
  double end = 0;               // end of the last stop bit of the frame's last byte
  double bitNs = 0;             // from the sync field's falling edges
  double baud = 0;
  std::optional<double> baudDeviation;  // percent from LIN_speed
  double breakBits = 0;
  double delimiterBits = 0;
  double headerNs = 0;  // break start to the end of the identifier's stop bit
  std::optional<double> responseSpaceNs;
  std::vector<double> interByteNs;
  std::optional<double> responseNs;
  std::optional<double> frameNs;
  double nominalFrameNs = 0;
  bool headerTooLong = false;
  bool frameTooLong = false;
  size_t responseBytes = 0;   // bytes received after the identifier
  uint8_t lastByte = 0;       // the last of them (the checksum), 0 when none
  std::vector<uint8_t> data;  // the data bytes, checksum not counted
};

struct PeriodStats {
  double min = 0, mean = 0, max = 0, stddev = 0;
};

struct IdentifierStats {
  uint8_t id = 0;
  std::optional<std::string> name;
  uint64_t headers = 0;
  uint64_t answered = 0;
  // A header nobody answered counts as no response, apart from responses
  // that began and broke off (incomplete).
  uint64_t parity = 0, checksum = 0, incomplete = 0, noResponse = 0, framing = 0, undefined = 0;
  std::optional<PeriodStats> periodNs;
  uint64_t distinctData = 0;  // different data contents among answered frames
  // The answered frames' response spaces in whole nanoseconds (stddev
  // unused), a space a little below zero taken as none (see
  // IdentifierTally). The report shows them; the statistics do not.
  std::optional<PeriodStats> responseSpaceNs;
};

struct BusSummary {
  int64_t start = 0, end = 0, samplePeriod = 0;
  uint64_t frames = 0;
  uint64_t errors = 0;
  double load = 0;
  std::optional<double> baudMin, baudMean, baudMax;
};

struct BusEvent {
  // ORDER EVENT TYPES: kEventNames follows it.
  enum class Type { WakeUp, Sleep, GoToSleep };
  Type type = Type::WakeUp;
  int64_t start = 0;
  double lengthNs = 0;                       // wake-up and sleep
  std::optional<double> firstHeaderDelayNs;  // wake-up: end of the pulse to the next header
  bool untilCaptureEnd = false;              // sleep that lasts to the end of the capture
};

// What each view calls an event: JSON's type names are identifiers in the
// schema's camel case, the tables' words are for people.
struct EventName {
  std::string_view json;
  std::string_view words;
};
// ORDER EVENT TYPES
inline constexpr EventName kEventNames[] = {
    {"wakeup", "wake-up"},
    {"sleep", "sleep"},
    {"goToSleep", "go-to-sleep"},
};
static_assert(std::size(kEventNames) == static_cast<size_t>(BusEvent::Type::GoToSleep) + 1,
              "one name per event type");

constexpr const EventName& eventName(BusEvent::Type type) {
  return kEventNames[static_cast<size_t>(type)];
}

struct SlotStats {
  std::string label;  // the frame, or the command as written
  double delayMs = 0;
  std::optional<PeriodStats> observedNs;  // stddev unused
  uint64_t count = 0;
};

struct ScheduleRun {
  std::string table;
  int64_t start = 0;  // its first header
  int64_t end = 0;    // its last header
  std::vector<SlotStats> slots;
  uint64_t missing = 0;
  uint64_t foreign = 0;
};

// How many frames the statistics' "longest frames" table lists.
inline constexpr size_t kStatsLongestFrames = 10;

struct BusAnalysis {
  BusSummary bus;
  std::vector<FrameTiming> frames;  // every frame; empty unless asked for
  // The answered frames longest against their nominal time, longest
  // first, at most kStatsLongestFrames.
  std::vector<FrameTiming> longest;
  std::vector<IdentifierStats> ids;
  std::vector<BusEvent> events;
  std::vector<ScheduleTable> tables;
  std::vector<ScheduleRun> runs;
  std::vector<std::string> warnings;
  // The raw line's short pulses and the senders' rates, when the decode
  // handed its pulses on.
  std::optional<LineQuality> line;
};

struct AnalysisInput {
  std::span<const host::Transition> transitions;
  std::span<const Layer1Record> layer1;
  // Absent when layer 2 did not run (no LDF): frames are then grouped from
  // layer 1 alone, a header and the bytes up to the next break.
  std::optional<std::span<const Layer2Record>> layer2;
  int64_t samplePeriodNs = 0;
  const LdfView* ldf = nullptr;  // null or empty: no names, lengths or speed
  std::vector<ScheduleTable> tables;
};

// One stretch of the capture, cut in bus idle before a break: consecutive
// windows' transitions and records, concatenated, are the whole decode's.
// The records are read only during the call they are handed to.
struct AnalysisWindow {
  std::span<const host::Transition> transitions;
  std::span<const Layer1Record> layer1;
  std::optional<std::span<const Layer2Record>> layer2;  // absent without an LDF
  int64_t firstLayer2Index = 0;                         // the whole decode's index of layer2[0]
};

// Only the per-frame timing (the cost of decode --timing).
std::vector<FrameTiming> measureFrames(const AnalysisInput& input);

// The timing of one window's frames, indexed as in the whole decode.
// `following` is the capture's transitions after the window: a sync field
// whose edges the window does not hold is measured on them as a pass over
// the whole capture would.
std::vector<FrameTiming> measureWindowFrames(const AnalysisWindow& window, const LdfView* ldf,
                                             std::span<const host::Transition> following = {});

// Everything, every frame's timing included.
BusAnalysis analyseBus(const AnalysisInput& input);

}  // namespace lindec::analysis
