/*
 * Holds the raw stream back until enough clean sync fields or transitions have arrived, then fixes
 * the glitch width once and releases the held transitions along the path later blocks take. Short
 * pulses are measured on the raw transitions, before the filter can remove them. Sync fields that
 * come after the width is fixed no longer change it.
 */
#include "noise/glitch_stage.h"

#include <algorithm>

namespace lindec::noise {

GlitchStage::GlitchStage(GlitchRequest request, PulseQueue* pulses)
    : request_(std::move(request)), pulses_(pulses) {}

double GlitchStage::pulseBoundNs() const {
  // With no bit measured this is 50,000 * 0.25 = 12,500 ns.
  return shortest_.value_or(kFallbackBitNs) * kAutoBitShare;
}

void GlitchStage::feed(std::span<const host::Transition> block,
                       std::vector<host::Transition>* out) {
  if (settled_) {
    pass(block, out);
    return;
  }
  for (const host::Transition& t : block) {
    held_.push_back(t);
    if (auto bit = meter_.take(t)) {
      shortest_ = std::min(*bit, shortest_.value_or(*bit));
      ++syncFields_;
    }
  }
  if (syncFields_ >= kMeasuredSyncFields || held_.size() >= kLookaheadTransitions) settle(out);
}

int64_t GlitchStage::decidedUntil(int64_t streamTime) const {
  if (!settled_) return held_.empty() ? streamTime : std::min(streamTime, held_.front().time);
  return filter_ ? std::min(streamTime, filter_->decidedUntil()) : streamTime;
}

void GlitchStage::settle(std::vector<host::Transition>* out) {
  settled_ = true;
  width_ = settleGlitchWidth(request_, shortest_);
  if (width_.ns > 0) filter_.emplace(width_.ns);
  // The bound is set before pass() pushes the first pulses, so whoever takes pulses finds their
  // bound in place.
  if (pulses_ != nullptr) pulses_->setBound(pulseBoundNs());
  std::vector<host::Transition> held;
  held.swap(held_);
  pass(held, out);
}

void GlitchStage::pass(std::span<const host::Transition> block,
                       std::vector<host::Transition>* out) {
  if (pulses_ != nullptr) {
    const double bound = pulseBoundNs();
    for (const host::Transition& t : block) {
      const uint8_t level = t.level != 0 ? 1 : 0;
      if (!any_) {
        any_ = true;
        phaseStart_ = t.time;
        phaseLevel_ = level;
        continue;
      }
      if (level == phaseLevel_) continue;
      const int64_t width = t.time - phaseStart_;
      // A phase is judged when the opposite level closes it, so one still open at the end is not
      // counted.
      if (static_cast<double>(width) < bound) found_.push_back({phaseStart_, width, phaseLevel_});
      phaseStart_ = t.time;
      phaseLevel_ = level;
    }
    if (!found_.empty()) {
      pulses_->push(found_);
      found_.clear();
    }
  }
  if (filter_) {
    filter_->feed(block, out);
  } else {
    out->insert(out->end(), block.begin(), block.end());
  }
}

void GlitchStage::finish(std::vector<host::Transition>* out) {
  // A short stream settles here, and must do so first: settle() creates the filter that is
  // finished next.
  if (!settled_) settle(out);
  if (filter_) filter_->finish(out);
}

}  // namespace lindec::noise
