// One bus's noise handling in a command that decodes: the glitch stage its
// stream passes through, the raw line's short pulses it found, and the
// notes on stderr (the width chosen; the hint that a filter would help).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/line_quality.h"
#include "capture/capture.h"
#include "host/transition.h"
#include "noise/glitch_stage.h"
#include "noise/short_pulses.h"

namespace lindec::cli {

struct DecodeRequest;

// Where a bus's messages start: "lindec: " or "lindec: bus LIN1: ".
std::string busPrefix(const std::string& busName);

// Whether the raw line's short pulses are wanted: for the figures of stats
// and for the frame view's hint.
bool wantsLinePulses(const DecodeRequest& request, bool withLdf);

class LineNoise {
 public:
  // `tapPulses`: keep the raw line's short pulses for the figures or the
  // hint; without, only the filter runs.
  LineNoise(const DecodeRequest& request, bool tapPulses, std::string busName = "");

  // Whether the stream has to pass through the stage at all.
  bool active() const { return filtering_ || tapPulses_; }
  bool filtering() const { return filtering_; }

  // The next block of the stream as the decode sees it: raw blocks are
  // read from `read` until the stage hands some on. False at the end.
  bool next(const std::function<bool(std::vector<host::Transition>*)>& read,
            std::vector<host::Transition>* block);
  // The same pushed block by block (several buses read at once): `raw`
  // in, what is ready into *out; end() once the stream has ended.
  void push(const std::vector<host::Transition>& raw, std::vector<host::Transition>* out);
  void end(std::vector<host::Transition>* out);
  // A capture held whole: its transitions filtered in place, against its
  // sample period (setSamplePeriod is done here).
  void filterWhole(capture::Capture* capture);

  noise::PulseQueue* pulses() { return tapPulses_ ? &pulses_ : nullptr; }
  // How far what next() handed on is final, for a live input read up to
  // `streamTime` (the stage holds back what it has not decided).
  int64_t decidedUntil(int64_t streamTime) const {
    return active() ? stage_.decidedUntil(streamTime) : streamTime;
  }
  // A meter of the line's quality over the windows, for the hint.
  std::unique_ptr<analysis::LineQualityMeter> meter(int64_t samplePeriodNs);

  // The capture's sample period, once known: a width under it removes
  // nothing, which the note says.
  void setSamplePeriod(int64_t ns) { samplePeriodNs_ = ns; }
  // The note on what the glitch filter does, once the stage has settled.
  void noteWidth();
  // The hint at the end of the frame view and stats: the raw line has
  // frequent short pulses, or pulses at fields that failed, and no filter
  // removed them.
  void hint(const analysis::LineQuality& line) const;

 private:
  bool quiet_;
  bool filtering_;
  bool tapPulses_;
  std::string busName_;
  bool noted_ = false;
  int64_t samplePeriodNs_ = 0;
  noise::PulseQueue pulses_;
  noise::GlitchStage stage_;
  std::vector<host::Transition> raw_;
  bool ended_ = false;
};

}  // namespace lindec::cli
