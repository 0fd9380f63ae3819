// How clean the line is: the short pulses of the raw (unfiltered) line,
// where they fall among the decoded fields, how often they come, and the
// bit rate each sender shows, with the sample resolution's uncertainty.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/transition.h"
#include "lindec/records.h"
#include "noise/short_pulses.h"

namespace lindec::analysis {

struct AnalysisWindow;

// Where a pulse falls. ORDER PLACES: kPlaceNames follows it.
enum class PulsePlace { Idle, Break, SyncField, Header, Response, BetweenFrames };
inline constexpr size_t kPlaceCount = 6;
inline constexpr const char* kPlaceNames[] = {"idle",   "break",    "syncField",
                                              "header", "response", "betweenFrames"};
static_assert(std::size(kPlaceNames) == kPlaceCount);

// A gap in the traffic this long or longer is the bus at rest, not the
// space between two frames of a schedule.
inline constexpr int64_t kIdleGapNs = 100'000'000;

// The rates one sender showed: the master's sync fields, or the responses
// to one identifier (sent by the one node that publishes it).
struct SenderBaud {
  std::string sender;  // "master", or "0x21"
  uint64_t count = 0;
  double min = 0, max = 0;
  // One sample's shift of an edge moves a measurement by this much, at
  // most: the sample period over the shortest span measured, as baud.
  double uncertainty = 0;
};

struct LineQuality {
  double boundNs = 0;  // pulses shorter than this count: a quarter bit
  uint64_t pulses = 0;
  std::array<uint64_t, 2> byLevel{};  // dominant, recessive
  std::array<uint64_t, kPlaceCount> byPlace{};
  // Widths by sample period (or by 1 us when the period is finer):
  // {bin start ns, count}, in order, the empty bins left out.
  int64_t binNs = 0;
  std::vector<std::pair<int64_t, uint64_t>> histogram;
  double perSecond = 0;
  int64_t worstSecondStart = 0;  // the start of the second (from the capture's)
  uint64_t worstSecondPulses = 0;
  // Pulses inside a frame with faults (or a header whose break has no sync
  // field after it), or in the space just after a field that failed.
  uint64_t nearFaults = 0;
  int64_t shortestNs = 0, longestNs = 0;
  int64_t samplePeriodNs = 0;
  std::vector<SenderBaud> senders;
  // Every pulse counted, when the meter was asked to keep them (the HTML
  // report marks them on its waveform).
  std::vector<noise::ShortPulse> kept;
};

class LineQualityMeter {
 public:
  // `pulses`: the raw line's short pulses, handed on as the stream is read.
  // `senders`: measure each sender's baud as well (the statistics show it;
  // the frame view's hint needs only the pulses, and skips the cost).
  LineQualityMeter(noise::PulseQueue* pulses, int64_t samplePeriodNs, bool keep = false,
                   bool senders = true);

  // A decoded window, in order: the pulses up to its last transition are
  // placed among its fields.
  void add(const AnalysisWindow& window);
  // A frame's sync field measured this bit time.
  void addSync(double bitNs);
  // Once, after the last window.
  LineQuality finish();

 private:
  struct Field {
    int64_t start, end;
    PulsePlace place;
    bool failed;
  };
  void measureResponse(std::span<const host::Transition> transitions, const Layer1Record& byte,
                       uint8_t id);
  void count(const noise::ShortPulse& pulse, PulsePlace place, bool nearFault);

  noise::PulseQueue* queue_;
  bool keep_;
  bool senders_;
  LineQuality q_;
  std::vector<noise::ShortPulse> taken_;
  std::vector<Field> fields_;
  std::vector<Field> spoilt_;  // the window's layer-2 records with faults
  bool anyFrame_ = false;      // a break has been seen in an earlier window
  int64_t lastFrameEnd_ = 0;   // the end of the last field of the latest frame
  int64_t currentSecond_ = 0;  // counting for the worst second
  uint64_t inSecond_ = 0;
  int64_t firstTime_ = -1;  // the first window's first transition
  int64_t lastTime_ = 0;    // the latest window's last
  std::map<int64_t, uint64_t> bins_;
  struct Rates {
    uint64_t count = 0;
    double min = 0, max = 0, shortestSpan = 0;
  };
  void addRate(Rates* rates, double bitNs, double spanNs);
  Rates master_;
  std::map<uint8_t, Rates> responses_;
};

}  // namespace lindec::analysis
