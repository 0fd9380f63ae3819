#include "noise/glitch_filter.h"

namespace lindec::noise {

namespace {

uint8_t levelOf(const host::Transition& t) {
  return t.level != 0 ? 1 : 0;
}

}  // namespace

void GlitchFilter::emit(int64_t time, uint8_t level, std::vector<host::Transition>* out) {
  if (!emittedFirst_) {
    // The first sample keeps its time whatever noise opened the line.
    out->push_back({firstTime_, level});
    lastEmitted_ = firstTime_;
    emittedFirst_ = true;
    outLevel_ = level;
    return;
  }
  if (level == outLevel_) return;
  out->push_back({time, level});
  outLevel_ = level;
  lastEmitted_ = time;
}

void GlitchFilter::phaseEnded(int64_t start, int64_t end, uint8_t level,
                              std::vector<host::Transition>* out) {
  const int64_t length = end - start;
  if (length < width_) {
    if (!inRun_) {
      inRun_ = true;
      runStart_ = start;
      before_[0] = before_[1] = 0;
      // An edge at the run's start takes no time before it as noise.
      best_[0] = best_[1] = {0, start};
    }
    before_[level] += length;
    // An edge to either level at this phase's end.
    for (uint8_t to = 0; to < 2; ++to) {
      const int64_t score = before_[to] - before_[1 - to];
      if (score < best_[to].score) best_[to] = {score, end};
    }
    return;
  }
  if (inRun_) {
    inRun_ = false;
    // With the same level on both sides the run merges away; otherwise the
    // edge goes to its best place (the run's end is this phase's start).
    const bool sameSides = emittedFirst_ && level == outLevel_;
    if (!sameSides) {
      const int64_t endScore = before_[level] - before_[1 - level];
      const Candidate edge =
          endScore < best_[level].score ? Candidate{endScore, start} : best_[level];
      emit(edge.at, level, out);
    }
    return;
  }
  emit(start, level, out);
}

void GlitchFilter::feed(std::span<const host::Transition> block,
                        std::vector<host::Transition>* out) {
  for (const host::Transition& t : block) {
    const uint8_t level = levelOf(t);
    if (!any_) {
      any_ = true;
      firstTime_ = t.time;
      phaseStart_ = t.time;
      phaseLevel_ = level;
      lastTime_ = t.time;
      if (width_ <= 0) emit(t.time, level, out);
      continue;
    }
    lastTime_ = t.time;
    if (level == phaseLevel_) continue;  // only the last sample repeats a level
    if (width_ <= 0) {
      emit(t.time, level, out);
    } else {
      phaseEnded(phaseStart_, t.time, phaseLevel_, out);
    }
    phaseStart_ = t.time;
    phaseLevel_ = level;
  }
}

void GlitchFilter::finish(std::vector<host::Transition>* out) {
  if (!any_) return;
  // The open phase ends at the last sample: a real one when long enough. A
  // run still open there merges into the level in force (what is cut off
  // at the end is noise, or a bit nothing can decode).
  if (width_ > 0 && lastTime_ - phaseStart_ >= width_) {
    phaseEnded(phaseStart_, lastTime_, phaseLevel_, out);
  }
  inRun_ = false;
  // A line that is noise from first to last sample keeps the level it ends at.
  if (!emittedFirst_) emit(firstTime_, phaseLevel_, out);
  if (lastEmitted_ != lastTime_) out->push_back({lastTime_, outLevel_});
  any_ = false;
}

}  // namespace lindec::noise
